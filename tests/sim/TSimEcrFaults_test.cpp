// The simulator's fault switches, its OnLine messages, its record and the
// ways its report stream starts.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "SimEcrFixture.h"
#include "common/CaseNames.h"
#include "sim/ReportStream.h"
#include "sim/TSimEcr.h"

namespace tallyra::sim {
namespace {

using testing::BlockText;
using testing::kP;
using testing::ReportCommandText;
using testing::SimEcrTest;
using testing::SimEcrWith;
using Clock = std::chrono::steady_clock;

// True when the last two bytes check against the block's text. A frame with fewer than three bytes
// after its LF (CR and two check bytes) gives false.
bool FrameIntact(const std::string& raw) {
  const auto lf = raw.find('\x0A');
  if (lf == std::string::npos || raw.size() < lf + 4) return false;
  const std::string text = BlockText(raw);
  return SimCrcIntact(text, static_cast<std::uint8_t>(raw[raw.size() - 2]),
                      static_cast<std::uint8_t>(raw[raw.size() - 1]));
}

// --- faults ---------------------------------------------------------------------

TEST_F(SimEcrTest, SilentEcrAnswersNothingUntilSwitchedBack) {
  sim_.SetSilent(true);
  pc_.Write(PcTake(1));
  EXPECT_EQ(pc_.ReadFor(100), "");
  sim_.SetSilent(false);
  EXPECT_EQ(BlockText(Take()), "000123;");
}

TEST_F(SimEcrTest, CorruptedBlockIsFollowedByAnIntactOne) {
  sim_.CorruptNextBlocks(1);
  pc_.Write(PcTake(1));
  const std::string bad = pc_.ReadBlock();
  EXPECT_EQ(BlockText(bad), "000123;");
  EXPECT_FALSE(FrameIntact(bad));
  pc_.Write(PcTake(1));  // the PC takes again: nothing was acknowledged
  EXPECT_TRUE(FrameIntact(pc_.ReadBlock()));
  // The record keeps both sent blocks with their CRC state, the corrupted one first.
  const auto sent = sim_.Events(TSimEventKind::SentBlock);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].crcOk);
  EXPECT_TRUE(sent[1].crcOk);
}

TEST_F(SimEcrTest, NakOfACorruptedAnswerBringsAnIntactCopy) {
  Take();
  // Corruption is switched on after the take, so it hits the answer to the command rather than the
  // take's answer.
  sim_.CorruptNextBlocks(1);
  ASSERT_EQ(SendBlock("U;"), "\x06");
  EXPECT_FALSE(FrameIntact(pc_.ReadBlock()));
  // A NAK makes the ECR send the same answer again, this time intact.
  pc_.Write(kPcNak);
  const std::string copy = pc_.ReadBlock();
  EXPECT_TRUE(FrameIntact(copy));
  EXPECT_EQ(BlockText(copy), "D");
}

TEST_F(SimEcrTest, StallPausesInsideTheBlock) {
  // One block is stalled for 150 ms; the check below asks for only 100 ms to leave room for
  // scheduling.
  sim_.StallNextBlocks(1, 150);
  pc_.Write(PcTake(1));
  // Read the block byte by byte and keep the longest pause after its LF.
  std::string got;
  Clock::duration longest{};
  auto last = Clock::now();
  while (got.size() < EcrFrame("000123;").size()) {
    const std::string byte = pc_.Read(1, 1000);
    if (byte.empty()) break;
    const auto now = Clock::now();
    // Gaps are measured between consecutive bytes, from the second byte on.
    if (!got.empty()) longest = std::max(longest, now - last);
    last = now;
    got += byte;
  }
  EXPECT_EQ(got, EcrFrame("000123;"));
  EXPECT_GE(longest, std::chrono::milliseconds(100));
}

TEST_F(SimEcrTest, RefusesTheNextBlocksEvenWhenIntact) {
  Take();
  // With two refusals, the third identical block is the first one acknowledged.
  sim_.RefuseNextBlocks(2);
  EXPECT_EQ(SendBlock("U;"), "\x15");
  EXPECT_EQ(SendBlock("U;"), "\x15");
  EXPECT_EQ(SendBlock("U;"), "\x06");
  EXPECT_EQ(BlockText(pc_.ReadBlock()), "D");
  EXPECT_EQ(sim_.Count(TSimEventKind::SentNak), 2);
}

TEST_F(SimEcrTest, LeadingBytesComeBeforeTheLf) {
  // The leading bytes include 0xFF and 0x00. ReadBlock returns them because it keeps everything
  // before the LF.
  const std::string leading("\xFE\xFE\x55\xFF\x00", 5);
  sim_.SetLeadingBytes(leading);
  pc_.Write(PcTake(1));
  EXPECT_EQ(pc_.ReadBlock(), leading + EcrFrame("000123;"));
}

struct HangUpCase {
  TSimHangUp where;
  const char* name;
};

class SimEcrHangUpTest : public SimEcrTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(SimEcrHangUpTest, CutsTheLineAtItsPoint) {
  sim_.HangUpAt(GetParam().where);
  std::string got;
  switch (GetParam().where) {
    case TSimHangUp::InTakeAnswer:
      pc_.Write(PcTake(1));
      got = pc_.ReadFor(100);
      // The answer starts, LF first, but is cut off before its full length.
      EXPECT_EQ(got.substr(0, 1), "\x0A");
      EXPECT_LT(got.size(), EcrFrame("000123;").size());
      break;
    case TSimHangUp::AfterCommand:
      Take();
      pc_.Write(PcFrame("U;", kP));
      EXPECT_EQ(pc_.ReadFor(100), "") << "no ACK";
      break;
    case TSimHangUp::AtConfirmation:
      // The report command is answered as always; "U;" cuts the line.
      EXPECT_EQ(Command(ReportCommandText()), "D");
      Take();
      pc_.Write(PcFrame("U;", kP));
      EXPECT_EQ(pc_.ReadFor(100), "") << "no ACK";
      break;
    case TSimHangUp::InReport: {
      sim_.SetReportData("ABCDEFGHIJ\r\n");
      AcceptedSession();
      // Only 150 ms to read: what arrives must be a true prefix of the whole stream, cut short by
      // the hang-up.
      got = ReopenAndRead(1000, 150);
      const std::string whole = BuildReportStream("ABCDEFGHIJ\r\n", 2);
      EXPECT_FALSE(got.empty());
      EXPECT_LT(got.size(), whole.size());
      EXPECT_EQ(got, whole.substr(0, got.size()));
      break;
    }
    case TSimHangUp::Never:
      break;
  }
  // Every point ends the same way: the simulator records the hang-up, and the PC's side sees the
  // line dead.
  EXPECT_TRUE(sim_.WaitFor(TSimEventKind::HungUp));
  EXPECT_TRUE(pc_.LineDead(500));
}

INSTANTIATE_TEST_SUITE_P(Points, SimEcrHangUpTest,
                         ::testing::Values(HangUpCase{TSimHangUp::InTakeAnswer, "InTakeAnswer"},
                                           HangUpCase{TSimHangUp::AfterCommand, "AfterCommand"},
                                           HangUpCase{TSimHangUp::AtConfirmation, "AtConfirmation"},
                                           HangUpCase{TSimHangUp::InReport, "InReport"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimEcrTest, HangUpNowCutsAnIdleLine) {
  sim_.HangUpNow();
  EXPECT_TRUE(sim_.WaitFor(TSimEventKind::HungUp));
  EXPECT_TRUE(pc_.LineDead(500));
}

TEST_F(SimEcrTest, WrongStreamSumIsOffByOne) {
  sim_.SetWrongStreamSum(true);
  sim_.SetReportData("AB");
  AcceptedSession();
  // The simulator must send exactly the wrong-sum form that BuildReportStream gives.
  const std::string expected = BuildReportStream("AB", 2, true);
  EXPECT_EQ(ReopenAndRead(expected.size()), expected);
}

// --- OnLine messages --------------------------------------------------------------

TEST_F(SimEcrTest, QueuedEventIsRepeatedUntilAcknowledged) {
  // EventText joins its fields, each followed by a semicolon.
  const std::string event = TSimEcr::EventText("000123", 0, "0", {"1", "2"});
  EXPECT_EQ(event, "000123;0;0;1;2;");
  sim_.QueueEvent(event);
  pc_.Write(PcTake(1));
  // The block is read without an acknowledgement, so the event stays queued and comes again at the
  // next take.
  EXPECT_EQ(BlockText(pc_.ReadBlock()), event);  // refused: no ACK
  EXPECT_EQ(sim_.PendingEvents(), 1u);
  EXPECT_EQ(BlockText(Take()), event);
  // Take acknowledges; once the ECR records the ACK, the queue empties and the take answer returns
  // to the idle text.
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Ack));
  EXPECT_EQ(sim_.PendingEvents(), 0u);
  EXPECT_EQ(BlockText(Take()), "000123;");
}

TEST_F(SimEcrTest, AnswerToAnOnlineMessageIsAcknowledgedNotAnswered) {
  sim_.QueueEvent(TSimEcr::EventText("000123", 0, "1", {"5"}));
  Take();
  // The PC's answer to the queued message gets an ACK and no answer block within 100 ms. It still
  // moves the execution counter to one.
  EXPECT_EQ(SendBlock("A;0;"), "\x06");
  EXPECT_EQ(pc_.ReadFor(100), "");
  EXPECT_EQ(sim_.ExecCounter(), 1);
}

TEST_F(SimEcrTest, ExecutionCounterCountsExecutedCommandsOnly) {
  EXPECT_EQ(Command("U;"), "D");
  // Of the two commands, only U; moves the counter.
  EXPECT_EQ(Command("Q;"), "E");  // refused: not executed
  EXPECT_EQ(sim_.ExecCounter(), 1);
}

// --- record ---------------------------------------------------------------------------

TEST_F(SimEcrTest, RecordsTheExactBytesAndMessagesInOrder) {
  // The two 0xFE bytes before the take should be recorded as noise.
  const std::string take = std::string("\xFE\xFE", 2) + PcTake(1);
  const std::string command = std::string(kPcAck) + PcFrame("U;", kP);
  const std::string free = std::string(kPcAck) + PcFree(kP);
  pc_.Write(take);
  // Each write waits for the simulator's answer, so the order of the record is fixed.
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::SentBlock));
  pc_.Write(command);
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::SentBlock, 2));
  pc_.Write(free);
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Free));
  const std::string sent = take + command + free;
  EXPECT_EQ(sim_.Received(), sent);

  std::vector<TSimEventKind> fromPc;
  for (const auto& e : sim_.Events()) {
    // This relies on the kinds up to Incomplete in the enum being exactly those that come from the
    // PC.
    if (e.kind <= TSimEventKind::Incomplete) fromPc.push_back(e.kind);
  }
  const std::vector<TSimEventKind> expected = {TSimEventKind::Noise, TSimEventKind::Take,
                                               TSimEventKind::Ack,   TSimEventKind::Block,
                                               TSimEventKind::Ack,   TSimEventKind::Free};
  EXPECT_EQ(fromPc, expected);
  // The Free event's raw bytes are its leading 0xFF bytes and the three 0x13 bytes; the trailing
  // 0xFF bytes are not part of it.
  EXPECT_EQ(sim_.Events(TSimEventKind::Free)[0].raw, std::string(kP, '\xFF') + "\x13\x13\x13");

  sim_.ClearRecord();
  EXPECT_TRUE(sim_.Events().empty());
  EXPECT_EQ(sim_.Received(), "");
}

TEST_F(SimEcrTest, RecordsStrayBytesAndBrokenMessages) {
  // 0x55 and 0x41 are recorded as garbage; the lone 0x11 between them is an incomplete message.
  pc_.Write(std::string("\x55\x11\x41", 3));
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Garbage, 2));
  const auto garbage = sim_.Events(TSimEventKind::Garbage);
  EXPECT_EQ(garbage[0].number, 0x55);
  EXPECT_EQ(garbage[1].number, 0x41);
  const auto broken = sim_.Events(TSimEventKind::Incomplete);
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].raw, "\x11");
}

TEST_F(SimEcrTest, SecondLfStartsTheBlockAgain) {
  Take();
  // The block begun with "XX" is abandoned at the next LF. PcFrame with 0 adds no 0xFF bytes, so
  // U; is the only block recorded.
  pc_.Write(std::string(kP, '\xFF') + "\x0A" "XX" + PcFrame("U;", 0));
  EXPECT_EQ(pc_.Read(1, 1000), "\x06");
  const auto blocks = sim_.Events(TSimEventKind::Block);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].text, "U;");
}

TEST_F(SimEcrTest, WaitForGivesUpAfterItsTime) {
  // With a 30 ms limit and no free sent, WaitFor must return false.
  EXPECT_FALSE(sim_.WaitFor(TSimEventKind::Free, 1, 30));
}

// --- report start --------------------------------------------------------------------

struct SessionCase {
  const char* reportAnswer;
  const char* confirmAnswer;
  bool accepted;
};

class SimEcrSessionTest : public SimEcrTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SimEcrSessionTest, ArmsTheReportOnlyWhenBothCommandsAreAnsweredD) {
  // The rules replace the simulator's own answers to the report command and to U;.
  sim_.AddRule("W16;1;.*", GetParam().reportAnswer);
  sim_.AddRule("U;", GetParam().confirmAnswer);
  Command(ReportCommandText());
  Command("U;");
  EXPECT_EQ(sim_.ReportAccepted(), GetParam().accepted);
  pc_.Write(PcFree(kP));
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::Free));
  // ReportArmed is awaited for only 50 ms, since in the refused cases it must never come.
  EXPECT_EQ(sim_.WaitFor(TSimEventKind::ReportArmed, 1, 50), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Answers, SimEcrSessionTest,
                         ::testing::Values(SessionCase{"D", "D", true}, SessionCase{"E1", "D", false},
                                           SessionCase{"D", "E", false}),
                         [](const auto& info) {
                           return tallyra::testing::CaseName(
                               info.index, std::string(info.param.reportAnswer) + " then " + info.param.confirmAnswer);
                         });

TEST_F(SimEcrTest, ReportSurvivesMoreTakesAndFreesBeforeTheRelease) {
  sim_.SetReportData("AB");
  AcceptedSession();
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::ReportArmed));
  // The poll thread goes on until the server is freed.
  EXPECT_EQ(BlockText(Take()), "000123;");
  pc_.Write(PcFree(kP));
  const std::string expected = BuildReportStream("AB", 2);
  EXPECT_EQ(ReopenAndRead(expected.size()), expected);
  EXPECT_EQ(sim_.Count(TSimEventKind::ReportSent), 1);
}

TEST_F(SimEcrTest, ArmReportSendsTheSampleAfterTheReopen) {
  // The report is armed without any session, and the stream carries the sample report.
  sim_.ArmReport();
  ASSERT_TRUE(sim_.WaitFor(TSimEventKind::ReportArmed));
  const std::string expected = BuildReportStream(SampleReportData(), 2);
  EXPECT_EQ(ReopenAndRead(expected.size()), expected);
}

TSimOptions DelayedReport() {
  // A start 150 ms after the free, a small report and a four-byte sum. The stream arrives on the
  // port still open, with no reopen.
  TSimOptions options;
  options.reportStart = TSimReportStart::AfterDelay;
  options.reportDelayMs = 150;
  options.reportData = "XYZ\r\n";
  options.checkSumSize = 4;
  return options;
}
using SimEcrDelayTest = SimEcrWith<DelayedReport>;

TEST_F(SimEcrDelayTest, SendsTheReportAfterItsDelayOnTheOpenPort) {
  AcceptedSession();
  const auto freed = Clock::now();
  const std::string expected = BuildReportStream("XYZ\r\n", 4);
  EXPECT_EQ(pc_.Read(expected.size(), 1000), expected);
  // The 100 ms check leaves slack under the 150 ms delay.
  EXPECT_GE(Clock::now() - freed, std::chrono::milliseconds(100)) << "the report waits for its delay";
}

TSimOptions PacedReport() {
  TSimOptions options;
  options.reportStart = TSimReportStart::AfterDelay;
  options.reportDelayMs = 0;
  options.reportData = std::string(300, 'A');
  // Pacing at 38400 baud makes the report take its line time.
  options.paceReport = true;
  options.baud = 38400;
  return options;
}
using SimEcrPacedTest = SimEcrWith<PacedReport>;

TEST_F(SimEcrPacedTest, PacedReportTakesAtLeastItsLineTime) {
  const std::string expected = BuildReportStream(std::string(300, 'A'), 2);
  sim_.ArmReport();
  // The 60 ms check leaves slack under the line time of the whole stream.
  const auto start = Clock::now();
  EXPECT_EQ(pc_.Read(expected.size(), 2000), expected);
  // 326 bytes of 10 bits at 38400 baud: about 85 ms on the line.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
}

TSimOptions Ecr42() {
  TSimOptions options;
  options.logicalNumber = 42;
  options.idleText = "IDLE";
  return options;
}
using SimEcrNumberTest = SimEcrWith<Ecr42>;

TEST_F(SimEcrNumberTest, AnswersOnlyItsOwnLogicalNumber) {
  pc_.Write(PcTake(1));
  // ECR 42 ignores a take for number 1 for 60 ms. A take for its own number gets the idle text as
  // a frame.
  EXPECT_EQ(pc_.ReadFor(60), "");
  pc_.Write(PcTake(42));
  EXPECT_EQ(pc_.ReadBlock(), EcrFrame("IDLE"));
}

TSimOptions UnheldSlave() {
  TSimOptions options;
  options.holdSlave = false;
  options.reportData = "AB";
  return options;
}
using SimEcrUnheldSlaveTest = SimEcrWith<UnheldSlave>;

// Without a slave descriptor of the pair's own, the master reports a
// hang-up while the port is closed; the ECR must carry on after it.
TEST_F(SimEcrUnheldSlaveTest, SessionAndReportWorkAcrossTheClosedPort) {
  AcceptedSession();
  const std::string expected = BuildReportStream("AB", 2);
  EXPECT_EQ(ReopenAndRead(expected.size()), expected);
  EXPECT_EQ(BlockText(Take()), "000123;");
}

TEST(SimEcrStopTest, StopsWhileNobodyReadsItsReport) {
  TSimOptions options;
  options.reportStart = TSimReportStart::AfterDelay;
  options.reportDelayMs = 0;
  // The report starts sending while nobody reads it; the test only needs the destructor to return.
  options.reportData = std::string(1 << 20, 'A');  // far more than the line holds
  auto sim = std::make_unique<TSimEcr>(options);
  sim->ArmReport();
  ASSERT_TRUE(sim->WaitFor(TSimEventKind::ReportSent));
  sim.reset();  // a hang here fails the test by its time limit
}

TEST(SimEcrSetupTest, RefusesBadRulesAndSumSizes) {
  TSimEcr sim;
  // "(" is not a valid regular expression. Sum size 3 is refused by the setter and size 1 by the
  // constructor.
  EXPECT_THROW(sim.AddRule("(", "D"), std::regex_error);
  EXPECT_THROW(sim.SetCheckSumSize(3), std::invalid_argument);
  TSimOptions options;
  options.checkSumSize = 1;
  EXPECT_THROW(TSimEcr{options}, std::invalid_argument);
}

}  // namespace
}  // namespace tallyra::sim
