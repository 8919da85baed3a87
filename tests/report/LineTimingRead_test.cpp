// Whole reads over a line as a real one behaves: the simulated ECR with
// its line model (every byte at the line's pace, both ways) answering each
// take, block and NAK some milliseconds after it has reached it. Each
// take is answered inside its window, so the server must take the ECR at
// the first try every time, at every speed of the preamble table.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/TBaseFormCore.h"
#include "common/CurrentDirGuard.h"
#include "common/SanitizedBuild.h"
#include "common/TempDir.h"
#include "report/SessionOnPort.h"
#include "sim/ReportStream.h"
#include "sim/TSimEcr.h"

namespace tallyra::report {
namespace {

using namespace std::chrono_literals;

class ReadForm final : public app::TBaseFormCore {
 public:
  using TBaseFormCore::TBaseFormCore;
  void DecodeReport(reader::TMemoryStream&) override {}
};

const std::string kReport = "TITLE\r\nLINE ONE\r\nEND\r\n";

struct Line {
  std::int32_t speed;
  int answerDelayMs;  // inside the 50 ms of a take's window, with room
};

// Takes whose answer the PC did not acknowledge before its next message.
int UnacknowledgedTakes(const sim::TSimEcr& ecr) {
  int missed = 0;
  bool open = false;
  for (const auto& e : ecr.Events()) {
    switch (e.kind) {
      case sim::TSimEventKind::Take:
        if (open) ++missed;
        open = true;
        break;
      case sim::TSimEventKind::Ack: open = false; break;
      case sim::TSimEventKind::Free:
      case sim::TSimEventKind::Block:
      case sim::TSimEventKind::Nak:
        if (open) ++missed;
        open = false;
        break;
      default: break;
    }
  }
  return missed + (open ? 1 : 0);
}

class LineTimingRead : public ::testing::TestWithParam<Line> {};

TEST_P(LineTimingRead, EveryTakeIsAnsweredInItsWindowAndTheReadSucceeds) {
  const Line line = GetParam();
  ASSERT_NE(sim::ReportSum(kReport) & 0xFF, 0x0Au);  // the sum must not join the end mark
  testing::TempDir folder;
  testing::CurrentDirGuard cwd(folder.Path());
  const std::string port = folder.File("ttyECR");

  sim::TSimOptions options;
  options.linkPath = port;
  options.baud = static_cast<std::uint32_t>(line.speed);
  options.paceLine = true;
  // The slow sanitizer builds check the read's threads and memory over the
  // paced line, not its timing: the ECR answers at once there.
  options.answerDelayMs = testing::kSanitizedBuild ? 0 : line.answerDelayMs;
  options.reportData = kReport;
  options.checkSumSize = 2;
  sim::TSimEcr ecr(options);

  TReportSessionSetup setup;
  setup.AnswerTimeLimit = 3s;
  setup.ServerPause = 5ms;
  setup.TimeOutPause = 5ms;
  setup.Server.DestroyPauseMs = 0;
  const TReportMessages messages;
  const TSessionRun run = testing::RunZReportSession(port, line.speed, messages, setup, 20s);
  ASSERT_NE(run.How, TSessionRunEnd::StartFailed) << run.Message;
  ASSERT_EQ(run.How, TSessionRunEnd::Finished) << "the session did not end";
  ASSERT_EQ(run.End, TReportSessionEnd::Accepted) << run.Message;

  ReadForm form(folder.File("tallyra.ini"));
  form.ComPort = port;
  form.Speed = line.speed;
  form.CheckSumSize = 2;
  form.ReadTimeLimit = 10s;
  form.ReadReportBytes(nullptr, form.Stream);
  EXPECT_EQ(form.Stream.Bytes(), kReport);

  const int takes = ecr.Count(sim::TSimEventKind::Take);
  EXPECT_GE(takes, 2);  // the report command and its confirmation
  if (!testing::kSanitizedBuild) EXPECT_EQ(UnacknowledgedTakes(ecr), 0) << takes << " takes";
  EXPECT_EQ(ecr.Count(sim::TSimEventKind::Nak), 0);
  RecordProperty("takes", takes);
}

INSTANTIATE_TEST_SUITE_P(EverySpeed, LineTimingRead,
                         ::testing::Values(Line{1200, 30}, Line{2400, 30}, Line{4800, 30}, Line{9600, 40},
                                           Line{14400, 30}, Line{19200, 30}, Line{28800, 30},
                                           Line{38400, 40}),
                         [](const auto& info) { return std::to_string(info.param.speed); });

}  // namespace
}  // namespace tallyra::report
