// Whole reads over a line as a real one behaves: the simulated ECR with
// its line model (every byte at the line's pace, both ways) answering each
// take, block and NAK some milliseconds after it has reached it, at every
// speed of the preamble table. The read must succeed and the ECR must have
// heard the report command and its confirmation. Whether every take was
// answered inside its window depends on how soon the threads run; the bench
// counts the takes that missed it (./scripts/bench --only windows).
#include <gtest/gtest.h>

#include <string>

#include "common/CurrentDirGuard.h"
#include "common/PacedRead.h"
#include "common/SanitizedBuild.h"
#include "common/TempDir.h"
#include "sim/ReportStream.h"

namespace tallyra::report {
namespace {

const std::string kReport = "TITLE\r\nLINE ONE\r\nEND\r\n";

struct Line {
  std::int32_t speed;
  int answerDelayMs;  // inside the 50 ms of a take's window
};

class LineTimingRead : public ::testing::TestWithParam<Line> {};

TEST_P(LineTimingRead, TheReadSucceedsOverAPacedLineWithALateEcr) {
  const Line line = GetParam();
  ASSERT_NE(sim::ReportSum(kReport) & 0xFF, 0x0Au);  // the sum must not join the end mark
  testing::TempDir folder;
  testing::CurrentDirGuard cwd(folder.Path());

  // The slow sanitizer builds check the read's threads and memory over the
  // paced line: the ECR answers at once there.
  const int delayMs = testing::kSanitizedBuild ? 0 : line.answerDelayMs;
  const testing::PacedReadResult read =
      testing::PacedRead(folder.File("ttyECR"), folder.File("tallyra.ini"), line.speed, delayMs, kReport);
  ASSERT_TRUE(read.End.has_value()) << "the session did not end: " << read.Message;
  ASSERT_EQ(*read.End, TReportSessionEnd::Accepted) << read.Message;
  EXPECT_EQ(read.Bytes, kReport);
  EXPECT_GE(read.Takes, 2);  // the report command and its confirmation
  RecordProperty("takes", read.Takes);
  RecordProperty("unacknowledgedTakes", read.UnacknowledgedTakes);
}

INSTANTIATE_TEST_SUITE_P(EverySpeed, LineTimingRead,
                         ::testing::Values(Line{1200, 30}, Line{2400, 30}, Line{4800, 30}, Line{9600, 40},
                                           Line{14400, 30}, Line{19200, 30}, Line{28800, 30},
                                           Line{38400, 40}),
                         [](const auto& info) { return std::to_string(info.param.speed); });

}  // namespace
}  // namespace tallyra::report
