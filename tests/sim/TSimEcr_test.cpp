/*
 * Drives a simulated ECR through a fixture that holds the simulator as sim_ and the PC end of its
 * port as pc_. Each test writes PC bytes, reads what the ECR sends back, then checks the
 * simulator's recorded events. WaitFor is called before Events or Count, since an event can be
 * recorded only after its effect reaches the line. The tests cover takes by number, acknowledging
 * and refusing blocks, the rule table, repeats on NAK, several ECRs sharing one line, per-ECR
 * silence, and the report stream sent once the port is freed and reopened.
 */
#include "sim/TSimEcr.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "SimEcrFixture.h"
#include "common/CaseNames.h"
#include "sim/ReportStream.h"

namespace tallyra::sim {
namespace {

using testing::BlockText;
using testing::kP;
using testing::ReportCommandText;
using testing::SimEcrTest;
using testing::Trace;

// --- take --------------------------------------------------------------------

TEST_F(SimEcrTest, AnswersItsTakeWithABlockWithoutPreamble) {
  pc_.Write(PcTake(1));
  const std::string answer = pc_.ReadBlock();
  EXPECT_EQ(answer, EcrFrame("000123;"));
  // Events is read only after WaitFor confirms the Take is recorded; otherwise takes[0] could be
  // out of range.
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Take));
  const auto takes = sim_.Events(TSimEventKind::Take);
  EXPECT_EQ(takes[0].number, 1);
  EXPECT_EQ(takes[0].raw, "\x11\x11\x30\x31");
}

// Takes for numbers the simulator does not serve are still recorded as Take events with their
// number, but no block is sent back within the 100 ms read.
TEST_F(SimEcrTest, StaysSilentOnTakesForOtherNumbers) {
  for (int number : {2, 10, 99}) pc_.Write(PcTake(number));
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Take, 3));
  EXPECT_EQ(pc_.ReadFor(100), "");
  const auto takes = sim_.Events(TSimEventKind::Take);
  EXPECT_EQ(takes[1].number, 10);
  EXPECT_EQ(takes[2].number, 99);
  EXPECT_EQ(sim_.Count(TSimEventKind::SentBlock), 0);
}

// The five leading bytes do not stop the take from being answered; they must be classed as two
// Noise events and never as Garbage.
TEST_F(SimEcrTest, IgnoresFillerAndNoiseBeforeATake) {
  pc_.Write(std::string("\xFE\xFE\xFF\xFF\xFE", 5) + PcTake(1));
  EXPECT_EQ(BlockText(pc_.ReadBlock()), "000123;");
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Noise, 2));
  EXPECT_EQ(sim_.Count(TSimEventKind::Garbage), 0);
}

// --- blocks from the PC ---------------------------------------------------------

TEST_F(SimEcrTest, AcknowledgesAnIntactBlockAndRefusesABadOne) {
  // Only the call passing true is refused; the intact block that follows is acknowledged, and both
  // are recorded in order with their checksum verdict.
  Take();
  EXPECT_EQ(SendBlock("X;", true), "\x15");
  EXPECT_EQ(SendBlock("X;"), "\x06");
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Block, 2));
  const auto blocks = sim_.Events(TSimEventKind::Block);
  EXPECT_FALSE(blocks[0].crcOk);
  EXPECT_TRUE(blocks[1].crcOk);
  EXPECT_EQ(blocks[1].text, "X;");
  EXPECT_EQ(blocks[1].raw, PcFrame("X;", kP));
}

// With no take before it, the block gets no answer and no ACK is sent, yet it is still recorded as
// a Block event.
TEST_F(SimEcrTest, IgnoresBlocksWhenNotTaken) {
  EXPECT_EQ(SendBlock("U;", false, 100), "");
  EXPECT_TRUE(sim_.WaitFor(TSimEventKind::Block));
  EXPECT_EQ(sim_.Count(TSimEventKind::SentAck), 0);
}

struct RuleCase {
  const char* command;
  const char* answer;
};

// Each case runs on a fresh fixture, so the R.* rule added first is the only rule present.
class SimEcrRuleTest : public SimEcrTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(SimEcrRuleTest, AnswersCommandsFromTheRuleTable) {
  sim_.AddRule("R.*", "R1;2;");
  EXPECT_EQ(Command(GetParam().command), GetParam().answer);
}

// Both W16 commands and U; get D, U; with trailing text and the empty command get E, and R5; gets
// the answer of the R.* rule.
INSTANTIATE_TEST_SUITE_P(Rules, SimEcrRuleTest,
                         ::testing::Values(RuleCase{"W16;1;0;12;40;0;0;0;0;0;0;", "D"},
                                           RuleCase{"W16;1;3;0;0;05;03;09;17;04;09;", "D"},
                                           RuleCase{"U;", "D"},
                                           RuleCase{"U;X", "E"},
                                           RuleCase{"R5;", "R1;2;"},
                                           RuleCase{"", "E"}),
                         [](const auto& info) { return tallyra::testing::CaseName(info.index, info.param.command); });

// The answer to an acknowledged block is sent again unchanged on NAK; the ACK that follows ends
// it, and nothing more arrives.
TEST_F(SimEcrTest, RepeatsItsAnswerOnNakOnly) {
  Take();
  ASSERT_EQ(SendBlock("U;"), "\x06");
  const std::string first = pc_.ReadBlock();
  pc_.Write(kPcNak);
  EXPECT_EQ(pc_.ReadBlock(), first);
  pc_.Write(kPcAck);
  EXPECT_EQ(pc_.ReadFor(100), "");
  EXPECT_EQ(sim_.Count(TSimEventKind::SentBlock), 3);  // take answer + 2 copies
}

// --- several ECRs on one line ------------------------------------------------------

TSimOptions TwoEcrs() {
  // Adds ECR 7, whose plain take answer is 000777;, beside the default ECR 1; the two empty
  // members keep their defaults.
  TSimOptions options;
  options.moreEcrs = {{7, "000777", {}, {}}};
  return options;
}

class TwoSimEcrsTest : public SimEcrTest {
 protected:
  TwoSimEcrsTest() : SimEcrTest(TwoEcrs()) {}
};

// ECR 7's queued event goes out on its next take and is dropped once acknowledged, so its
// following take gets the plain answer. Number 8 has no ECR: its take gets silence and queuing for
// it throws.
TEST_F(TwoSimEcrsTest, EachAnswersItsOwnTakesWithItsOwnEvents) {
  sim_.QueueEvent("000777;0;1;SEVEN;", 7);
  EXPECT_EQ(BlockText(Take(1)), "000123;");
  EXPECT_EQ(BlockText(Take(7)), "000777;0;1;SEVEN;");
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Ack, 2));  // recorded after its effect
  EXPECT_EQ(sim_.PendingEvents(7), 0u);
  EXPECT_EQ(BlockText(Take(7)), "000777;");
  pc_.Write(PcTake(8));
  EXPECT_EQ(pc_.ReadFor(100), "");
  EXPECT_THROW(sim_.QueueEvent("x", 8), std::invalid_argument);
}

// ExecCounter rises only for the ECR that was taken, and the Block and SentBlock events carry that
// ECR's number.
TEST_F(TwoSimEcrsTest, CommandsCountForTheTakenEcrAndSilenceIsPerEcr) {
  Take(7);
  ASSERT_EQ(SendBlock("U;"), "\x06");
  EXPECT_EQ(BlockText(pc_.ReadBlock()), "D");
  pc_.Write(kPcAck);
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Ack, 2));
  EXPECT_EQ(sim_.ExecCounter(7), 1);
  EXPECT_EQ(sim_.ExecCounter(1), 0);
  EXPECT_EQ(sim_.Events(TSimEventKind::Block).back().number, 7);
  EXPECT_EQ(sim_.Events(TSimEventKind::SentBlock).back().number, 7);

  // Silencing ECR 7 leaves ECR 1 answering takes on the same line.
  sim_.SetEcrSilent(7, true);
  pc_.Write(PcTake(7));
  EXPECT_EQ(pc_.ReadFor(100), "");
  EXPECT_EQ(BlockText(Take(1)), "000123;");
}

// Only ECR 7 is armed: ECR 1 runs U; as usual, and ECR 7 still answers the command that trips it
// before ignoring its later takes.
TEST_F(TwoSimEcrsTest, AnEcrFallsSilentAfterTheCommandNamed) {
  sim_.FallSilentAfter("W16;1;.*", 7);
  EXPECT_EQ(Command("U;"), "D") << "ECR 1 is not concerned";
  Take(7);
  ASSERT_EQ(SendBlock(ReportCommandText()), "\x06");
  EXPECT_EQ(BlockText(pc_.ReadBlock()), "D");
  pc_.Write(kPcAck);
  pc_.Write(PcTake(7));
  EXPECT_EQ(pc_.ReadFor(100), "");
  EXPECT_EQ(BlockText(Take(1)), "000123;");
}

// --- report stream ------------------------------------------------------------

class SimEcrReportTest : public SimEcrTest, public ::testing::WithParamInterface<int> {};

// Runs with checksum sizes 2 and 4, and BuildReportStream uses the same size, so each size is
// checked byte for byte.
TEST_P(SimEcrReportTest, SendsTheReportAfterFreeAndReopen) {
  sim_.SetCheckSumSize(GetParam());
  sim_.SetReportData("AB\r\n");
  AcceptedSession();
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::ReportArmed));
  EXPECT_EQ(pc_.ReadFor(60), "") << Trace(sim_);  // nothing while the port is still held
  const std::string expected = BuildReportStream("AB\r\n", GetParam());
  EXPECT_EQ(ReopenAndRead(expected.size()), expected);
  // Reading the whole stream alone leaves ReportAccepted false.
  EXPECT_FALSE(sim_.ReportAccepted());
}

INSTANTIATE_TEST_SUITE_P(SumSizes, SimEcrReportTest, ::testing::Values(2, 4),
                         [](const auto& info) { return "Sum" + std::to_string(info.param); });

}  // namespace
}  // namespace tallyra::sim
