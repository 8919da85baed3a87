// Time on the line: a write returns while its bytes are still going out,
// and a write made meanwhile waits behind them. The windows of the
// exchanges start when the bytes before them have left: an ECR that
// answers inside its window is heard, at every speed, also when the
// message it answers was queued behind another.
#include <gtest/gtest.h>

#include <string>

#include "common/PcLineBytes.h"
#include "common/PollTake.h"
#include "common/RawPty.h"
#include "common/SanitizedBuild.h"
#include "link/TSimpleComObject.h"
#include "sim/TSimEcr.h"

namespace tallyra::link {
namespace {

using sim::TSimEcr;
using sim::TSimEventKind;
using sim::TSimOptions;
constexpr auto& kSpeeds = testing::kPcSpeeds;

// How long after a message has reached it the simulated ECR answers:
// inside the 50 ms of a take's window. 40 ms at 9600 baud, where a real
// ECR was seen to answer that late; 30 ms elsewhere; less in the slow
// sanitizer builds.
int AnswerDelayMs(std::int32_t speed) {
  return (speed == 9600 ? 40 : 30) - (testing::kSanitizedBuild ? 20 : 0);
}

TEST(LineTiming, WriteQueuedBehindAnotherStartsItsWindowWhenTheLineIsFree) {
  for (const testing::PcSpeedRow& row : kSpeeds) {
    SCOPED_TRACE(row.speed);
    testing::RawPty pty;
    TSimpleComObject com;
    com.PortName = pty.SlavePath();
    com.SetSpeed(row.speed);
    com.Open();
    com.FreeEcr();
    const std::uint32_t freeStart = com.LastWriteTick();
    const std::uint32_t freeTime = com.LastWriteTime();
    ASSERT_EQ(freeTime, com.TransmitTime(static_cast<std::uint32_t>(2 * row.fill + 3)));
    std::string answer;
    ASSERT_EQ(com.TakeEcr(1, answer, 255), 3);  // nobody answers
    // The take left the line after the free message, not before.
    EXPECT_GE(static_cast<std::int32_t>(com.LastWriteTick() - freeStart), static_cast<std::int32_t>(freeTime));
  }
}

// Whether each exchange meets its window at the first try depends on how
// soon the threads run; the bench counts the takes and the commands that
// missed theirs (./scripts/bench --only windows), and the windows
// themselves are checked on virtual time (tests/virtualtime). Here: every
// exchange succeeds within the cycles of a poll loop, and the ECR hears
// every block intact.
TEST(LineTiming, PollCyclesTakeADelayedEcrAtEverySpeed) {
  for (const testing::PcSpeedRow& row : kSpeeds) {
    SCOPED_TRACE(row.speed);
    TSimOptions options;
    options.baud = static_cast<std::uint32_t>(row.speed);
    options.paceLine = true;
    options.answerDelayMs = AnswerDelayMs(row.speed);
    options.reportStart = sim::TSimReportStart::AfterDelay;
    options.reportDelayMs = 60000;
    TSimEcr ecr(options);
    TSimpleComObject com;
    com.PortName = ecr.PortPath();
    com.SetSpeed(row.speed);
    com.Open();
    // The cycles of a poll loop: free, take, and in some a command and its
    // answer.
    for (int cycle = 0; cycle < 4; ++cycle) {
      SCOPED_TRACE(cycle);
      std::string text;
      if (cycle % 2 == 0) {
        ASSERT_NE(testing::TakeInCycles(com, 1, text), 0) << "never taken";
        EXPECT_EQ(text, "000123;");
      } else {
        ASSERT_NE(testing::CommandInCycles(com, 1, "X;", text), 0) << "never answered";
        EXPECT_EQ(text, "E");
      }
    }
    com.Close(false);
    ASSERT_TRUE(ecr.WaitFor(TSimEventKind::Free, 5));
    EXPECT_GE(ecr.Count(TSimEventKind::Take), 4);
    const auto blocks = ecr.Events(TSimEventKind::Block);
    EXPECT_GE(blocks.size(), 2u);
    for (const sim::TSimEvent& block : blocks) {
      EXPECT_TRUE(block.crcOk);
      EXPECT_EQ(block.text, "X;");
    }
    EXPECT_EQ(ecr.Count(TSimEventKind::SentNak), 0);
    EXPECT_EQ(ecr.Count(TSimEventKind::Garbage), 0);
  }
}

}  // namespace
}  // namespace tallyra::link
