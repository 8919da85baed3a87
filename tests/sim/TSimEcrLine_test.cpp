// The simulated ECR's line model: what it sends reaches the PC at the
// line's pace, what the PC sends reaches it one byte after the other at
// that pace, and it answers takes, blocks and NAKs only after its answer
// delay. Only lower bounds of time are checked: a loaded machine may be
// later, never earlier.
#include "sim/TSimEcr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "SimEcrFixture.h"
#include "sim/EcrFrame.h"

namespace tallyra::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::SlaveSide;

struct LineCase {
  std::uint32_t baud;
  int delayMs;
  int preamble;
};

constexpr LineCase kCases[] = {{1200, 30, 1}, {9600, 40, 9}};

// Ten bits a byte.
double ByteMs(std::uint32_t baud) { return 10000.0 / baud; }

TSimOptions LineOptions(const LineCase& c) {
  TSimOptions options;
  options.baud = c.baud;
  options.paceLine = true;
  options.answerDelayMs = c.delayMs;
  options.reportStart = TSimReportStart::AfterDelay;
  options.reportDelayMs = 60000;
  return options;
}

// Reads `count` bytes one at a time; the moment each arrived, in ms after
// `from`.
std::vector<double> ArrivalTimes(SlaveSide& pc, std::size_t count, Clock::time_point from, std::string& bytes) {
  std::vector<double> when;
  while (when.size() < count) {
    const std::string byte = pc.Read(1, 2000);
    if (byte.empty()) break;
    bytes += byte;
    when.push_back(std::chrono::duration<double, std::milli>(Clock::now() - from).count());
  }
  return when;
}

TEST(SimEcrLine, TakeAnswerComesAfterTheTakeHasArrivedAndTheDelayAtTheLinesPace) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.baud);
    TSimEcr sim(LineOptions(c));
    SlaveSide pc(sim.PortPath());
    const std::string frame = EcrFrame("000123;");
    const auto written = Clock::now();
    pc.Write(PcTake(1));
    std::string bytes;
    const std::vector<double> when = ArrivalTimes(pc, frame.size(), written, bytes);
    ASSERT_EQ(bytes, frame);
    const double byte = ByteMs(c.baud);
    // The take's four bytes on the line, the delay, then the answer's
    // bytes one after the other at the line's pace.
    for (std::size_t k = 0; k < when.size(); ++k) {
      EXPECT_GE(when[k], 4 * byte + c.delayMs + (k + 1) * byte - 1) << "byte " << k;
    }
  }
}

TEST(SimEcrLine, BytesWrittenAtOnceReachTheEcrOneAfterTheOther) {
  // A free message and a take handed to the line together: the take
  // reaches the ECR only once the free message has gone by.
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.baud);
    TSimEcr sim(LineOptions(c));
    SlaveSide pc(sim.PortPath());
    const std::string free = PcFree(c.preamble);
    const auto written = Clock::now();
    pc.Write(free + PcTake(1));
    std::string bytes;
    const std::vector<double> when = ArrivalTimes(pc, 1, written, bytes);
    ASSERT_EQ(bytes, "\x0A");
    const double byte = ByteMs(c.baud);
    EXPECT_GE(when.front(), (free.size() + 4) * byte + c.delayMs + byte - 1);
    ASSERT_TRUE(sim.WaitFor(TSimEventKind::Take));
    std::vector<TSimEventKind> messages;
    for (const auto& e : sim.Events()) {
      if (e.kind == TSimEventKind::Free || e.kind == TSimEventKind::Take) messages.push_back(e.kind);
    }
    EXPECT_EQ(messages, (std::vector<TSimEventKind>{TSimEventKind::Free, TSimEventKind::Take}));
  }
}

TEST(SimEcrLine, AcknowledgementAndRepeatComeAfterTheDelay) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.baud);
    TSimEcr sim(LineOptions(c));
    SlaveSide pc(sim.PortPath());
    pc.Write(PcTake(1));
    ASSERT_EQ(pc.ReadBlock(), EcrFrame("000123;"));
    pc.Write(kPcAck);
    ASSERT_TRUE(sim.WaitFor(TSimEventKind::Ack));
    const double byte = ByteMs(c.baud);

    // A block: its ACK after the block's bytes and the delay.
    const std::string block = PcFrame("X;", c.preamble);
    auto written = Clock::now();
    pc.Write(block);
    std::string bytes;
    std::vector<double> when = ArrivalTimes(pc, 1, written, bytes);
    ASSERT_EQ(bytes, "\x06");
    EXPECT_GE(when.front(), (block.size() + 1) * byte + c.delayMs - 1);

    // The ECR's answer block ("E": no rule for X;), refused once: the
    // repeat comes after the NAK's two bytes and the delay.
    ASSERT_EQ(testing::BlockText(pc.ReadBlock()), "E");
    written = Clock::now();
    pc.Write(kPcNak);
    bytes.clear();
    when = ArrivalTimes(pc, 1, written, bytes);
    ASSERT_EQ(bytes, "\x0A");
    EXPECT_GE(when.front(), 3 * byte + c.delayMs - 1);
  }
}

TEST(SimEcrLine, WithoutTheLineModelTheDelayStillHolds) {
  TSimOptions options;
  options.answerDelayMs = 60;
  TSimEcr sim(options);
  SlaveSide pc(sim.PortPath());
  const auto written = Clock::now();
  pc.Write(PcTake(1));
  EXPECT_EQ(pc.ReadBlock(), EcrFrame("000123;"));
  EXPECT_GE(Clock::now() - written, 59ms);
  // And it can be changed while the ECR runs.
  pc.Write(kPcAck);
  sim.SetAnswerDelay(0);
  ASSERT_TRUE(sim.WaitFor(TSimEventKind::Ack));
  pc.Write(PcFrame("X;", 9));
  EXPECT_EQ(pc.Read(1, 1000), "\x06");
}

}  // namespace
}  // namespace tallyra::sim
