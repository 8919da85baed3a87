// The online sale dialogue on the scripted line: the ECR asks (types 5, 6
// and A), the server answers from the command queued on SET 13, and the
// application learns each step's result in the binary or the text form,
// held until the ECR's next message confirms it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/CaseNames.h"
#include "common/LogCapture.h"
#include "ecrserver/ServerHarness.h"
#include "ecrserver/ServerState.h"

namespace tallyra::ecrserver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes the lowest `size` bytes of value, least significant first. For example, Le(258, 2) gives
// bytes 0x02 0x01. Higher bytes are dropped.
std::string Le(std::uint64_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The 13-byte record of the binary form for ECR number 123456.
std::string Record(std::int32_t trans, std::uint16_t msg, std::uint8_t counter = 5) {
  // Layout is 4 bytes of transaction number, 4 of message number, 4 of ECR number and 1 of
  // execution counter, 13 bytes in all. The cast writes a negative trans as its two's-complement
  // bytes. The default counter 5 matches the second field of the asks "123456;5;...".
  return Le(static_cast<std::uint32_t>(trans), 4) + Le(msg, 4) + Le(123456, 4) + Le(counter, 1);
}

// sends holds what the scripted line was given during one ask, and messages holds what the clients
// received in that time.
struct Step {
  std::vector<std::string> sends;
  std::vector<Received> messages;
};

// Client 1 owns SET 13 of ECR 1, client 2 watches it on SET 14.
class Sale : public ServerHarness {
 public:
  explicit Sale(std::uint8_t options) : ServerHarness(Make(options)) {
    Take(13, 1);
    Take(14, 1, 2);
  }

  // The inbox is drained first so that stale messages are not counted. Codes other than 7 and 19
  // go through a real Request, whose copy to the monitor is taken away afterwards. Both paths must
  // leave PendingState at 101.
  void Queue(int code, const std::string& text) {
    inbox.Take();
    if (code == 7 || code == 19) {
      // No request queues these codes (7 asks for the state, 19 has no
      // operation on SET 13); the dialogue must still cope with them.
      TServerState& state = ServerState();
      // The three pending fields are set while holding state.Lock, so they change together as one
      // queued command.
      std::lock_guard<std::mutex> guard(state.Lock);
      TSetDescr& d = state.Ecrs[1].Set(13);
      d.PendingCmd = static_cast<std::uint8_t>(code);
      d.PendingText = text;
      d.PendingState = 101;
    } else {
      Request(13, code, 1, text);
    }
    inbox.Take();  // the monitor's copy
    ASSERT_EQ(srv->SetState(1, 13).PendingState, 101);
  }

  // ECR 1 sends `message`; waits for `messages` messages and the end of
  // the cycle.
  Step Ask(const std::string& message, std::size_t messages) {
    // Call records and the inbox are cleared so the returned Step holds only this ask. The
    // scripted reply is what ECR 1 answers on the next take.
    fake->ClearCalls();
    inbox.Take();
    fake->ScriptTake(1, Reply{0, message, {}});
    if (messages > 0) {
      EXPECT_TRUE(inbox.WaitForCount(messages));
    }
    // Two more takes ensure that the poll cycle that consumed the reply has finished. An ask
    // expecting zero messages therefore still sees its complete outcome.
    EXPECT_TRUE(WaitForTwoMoreTakes(1));
    return {Sends(), inbox.Take()};
  }

  // Numbers that the next step with NextMsgNo reports.
  std::uint16_t Msg() { return srv->CurrentMsgNo(1); }
  std::int32_t Trans() { return srv->TransNumber(1); }

 private:
  // Only Options differs from the default harness settings.
  static HarnessOptions Make(std::uint8_t options) {
    HarnessOptions o;
    o.Options = options;
    return o;
  }
};

class SaleBinary : public ::testing::Test, public Sale {
 public:
  // Options 0 selects the binary form, in which the 13-byte record goes in Text1.
  SaleBinary() : Sale(0) {}
};

class SaleText : public ::testing::Test, public Sale {
 public:
  // Options 2 selects the text form. The numbers are appended to Text2 and Text1 stays empty.
  SaleText() : Sale(2) {}
};

class SaleQuiet : public ::testing::Test, public Sale {
 public:
  // Options 1 sets bit 0, which silences the report made while an answer is held.
  SaleQuiet() : Sale(1) {}
};

TEST_F(SaleBinary, AnAskWhileNothingIsQueuedIsReleased) {
  for (const char* type : {"5", "6", "A"}) {
    const Step step = Ask(std::string("123456;5;") + type + ";", 0);
    EXPECT_THAT(step.sends, IsEmpty()) << type;
    EXPECT_THAT(step.messages, IsEmpty()) << type;
  }
  // Asks of every type with no command queued leave the SET unqueued.
  EXPECT_EQ(srv->SetState(1, 13).PendingState, 0);
}

TEST_F(SaleBinary, ASaleStepIsAnsweredNoticedAndHeldUntilTheNextMessage) {
  Queue(4, "1;2;12.5;2;");
  const auto msg = Msg();
  const auto trans = Trans();
  const Step step = Ask("123456;5;5;", 2);
  EXPECT_THAT(step.sends, ElementsAre("1;2;12.5;2;")) << "no normaliser with Options 0";
  // Trans and Msg are read before the ask because the message number advances by one once the step
  // is answered.
  const std::string record = Record(trans, msg);
  ASSERT_EQ(record.size(), 13u);
  // Code 160 with result 0 announces the answered step. It goes to both the owner (client 1) and
  // the monitor (client 2).
  EXPECT_THAT(step.messages, ElementsAre(To(1, 13, 160, 1, 0, record, "1;2;12.5;2;"),
                                         To(2, 13, 160, 1, 0, record, "1;2;12.5;2;")));
  // The answer is held with its code until a later ECR message shows whether it ran, and the
  // queued command is cleared.
  const TSetDescr d = srv->SetState(1, 13);
  EXPECT_EQ(d.Held, 1);
  EXPECT_EQ(d.HeldCode, 4);
  EXPECT_EQ(d.PendingCmd, 0);
  EXPECT_EQ(d.PendingState, 0);
  EXPECT_EQ(Msg(), msg + 1);

  // The ECR's next message shows the same execution counter: not executed.
  inbox.Take();
  // The counter is still 5, as in the ask, so the step did not run. It is reported under its own
  // code 4 with result 22, and the hold is dropped.
  srv->OnOnlineMessage(1, "123456;5;0;X;");
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 13, 4, 1, 22, record, "1;2;12.5;2;"),
                                        To(2, 13, 4, 1, 22, record, "1;2;12.5;2;")));
  EXPECT_EQ(srv->SetState(1, 13).Held, 0);
}

TEST_F(SaleBinary, AHeldAnswerIsExecutedWhenTheCounterMoves) {
  Queue(5, "PRINT;");
  const Step step = Ask("123456;5;6;", 2);
  EXPECT_THAT(step.sends, ElementsAre("PRINT;"));
  inbox.Take();
  // The counter moved from 5 to 6, so the held step ran and is reported with result 0. A further
  // message reports nothing because the hold is gone.
  srv->OnOnlineMessage(1, "123456;6;0;X;");
  const auto released = inbox.Take();
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].Msg.Code, 5);
  EXPECT_EQ(released[0].Msg.Result, 0);
  // Only once.
  srv->OnOnlineMessage(1, "123456;6;0;Y;");
  EXPECT_THAT(inbox.Take(), IsEmpty());
}

TEST_F(SaleBinary, ASaleTransactionEndsWithCode6AndTheNextStepStartsAfresh) {
  // Code 6 on a type-5 ask sends a fixed closing answer whatever its text is. This starts a new
  // transaction number and resets the message number to 1.
  Queue(6, "anything");
  const auto msg = Msg();
  const auto trans = Trans();
  const Step step = Ask("123456;5;5;", 2);
  EXPECT_THAT(step.sends, ElementsAre("0;;;;;;2;0;0;"));
  EXPECT_EQ(step.messages[0], To(1, 13, 160, 1, 0, Record(trans, msg), "0;;;;;;2;0;0;"));
  EXPECT_NE(Trans(), trans);
  EXPECT_EQ(Msg(), 1);

  const auto next = Trans();
  Queue(4, "1;1;1;1;");
  // Four messages arrive: the release of the held code-6 step to both clients, then the 160
  // notice. The notice's record carries the new transaction, message number 1 and counter 6.
  const Step following = Ask("123456;6;5;", 4);  // the release of the held answer comes first
  EXPECT_EQ(following.messages[2], To(1, 13, 160, 1, 0, Record(next, 1, 6), "1;1;1;1;"));
}

// The application learns that a held step was executed before the
// dialogue looks for the next step: a step it queues on that news is
// answered in the same poll cycle, not one ask later.
TEST_F(SaleBinary, AStepQueuedOnTheNewsOfTheLastOneIsAnsweredInTheSameCycle) {
  Queue(4, "1;2;12.5;2;");
  const auto trans = Trans();
  const auto msg = Msg();
  Ask("123456;5;5;", 2);
  // The hook queues the next sale step as soon as the owner learns that the last one ran. The
  // release must therefore come before the dialogue looks for a pending step.
  onMessage = [this](ClientId client, const std::string& message) {
    const TApiMessage m = SplitApiMessage(message);
    if (client == 1 && m.Code == 4 && m.Result == 0) Request(13, 4, 1, "3;1;2.5;1;");
  };
  const Step next = Ask("123456;6;5;", 5);
  EXPECT_THAT(next.sends, ElementsAre("3;1;2.5;1;"));
  const std::string done = Record(trans, msg, 5);
  const std::string noticed = Record(trans, static_cast<std::uint16_t>(msg + 1), 6);
  // Expected order: release to the owner, the monitor's copy of the new request (no record),
  // release to the monitor, then the 160 notice to both, with msg+1 and counter 6.
  EXPECT_THAT(next.messages,
              ElementsAre(To(1, 13, 4, 1, 0, done, "1;2;12.5;2;"), To(2, 13, 4, 1, 0, {}, "3;1;2.5;1;"),
                          To(2, 13, 4, 1, 0, done, "1;2;12.5;2;"),
                          To(1, 13, 160, 1, 0, noticed, "3;1;2.5;1;"),
                          To(2, 13, 160, 1, 0, noticed, "3;1;2.5;1;")));
}

// error 5 marks a syntax error and 14 an unknown command, which is also logged. nextMsg says
// whether answering advances the message number.
struct AskCase {
  const char* name;
  const char* type;
  int code;
  std::string text;
  std::string answer;  // empty: nothing is sent
  int error;           // 0, 5 or 14
  bool nextMsg;
};

class SaleAsks : public SaleBinary, public ::testing::WithParamInterface<AskCase> {};

TEST_P(SaleAsks, AnswerFromTheQueuedCommand) {
  tallyra::testing::LogCapture log;
  const AskCase& c = GetParam();
  Queue(c.code, c.text);
  const auto msg = Msg();
  const auto trans = Trans();
  const Step step = Ask(std::string("123456;5;") + c.type + ";", 2);
  const std::string record = Record(trans, msg);
  // A refused command is reported under its own code and cleared, with nothing sent and nothing
  // held.
  if (c.error != 0) {
    EXPECT_THAT(step.sends, IsEmpty());
    EXPECT_THAT(step.messages, ElementsAre(To(1, 13, c.code, 1, c.error, record, c.text),
                                           To(2, 13, c.code, 1, c.error, record, c.text)));
    EXPECT_EQ(srv->SetState(1, 13).PendingCmd, 0);
    EXPECT_EQ(srv->SetState(1, 13).Held, 0);
  } else {
    EXPECT_THAT(step.sends, ElementsAre(c.answer));
    EXPECT_THAT(step.messages, ElementsAre(To(1, 13, 160, 1, 0, record, c.text),
                                           To(2, 13, 160, 1, 0, record, c.text)));
    EXPECT_EQ(srv->SetState(1, 13).Held, 1);
  }
  EXPECT_EQ(Msg(), c.nextMsg ? msg + 1 : msg);
  // Each ask type has its own handler name in the "Unknown COP" log line.
  const std::string handler = std::string(c.type) == "5"   ? "AskFPSell"
                              : std::string(c.type) == "6" ? "AskFPPrint"
                                                           : "AskRec";
  char hex[3];
  // The code appears as two uppercase hex digits: 7 gives "$07" and 19 gives "$13".
  std::snprintf(hex, sizeof hex, "%02X", c.code);
  EXPECT_EQ(log.Count(handler + ": Unknown COP: $" + hex), c.error == 14 ? 1 : 0);
}

// Type A puts a letter before the queued text: 4 gives L, 5 X, 6 E, 8 C, 9 I, 13 Z, 14 A, 15 Y, 16
// V and 18 D. Code 17 has no letter. Code 10 sends "H;;;;;;", ignores its text and does not
// advance the message number.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaleAsks,
    ::testing::Values(
        AskCase{"Sell8IsASyntaxError", "5", 8, "T;", "", 5, false},
        AskCase{"Sell15IsASyntaxError", "5", 15, "T;", "", 5, false},
        AskCase{"Sell7IsUnknown", "5", 7, "T;", "", 14, false},
        AskCase{"Print5", "6", 5, "P;", "P;", 0, true},
        AskCase{"Print16", "6", 16, "P;", "P;", 0, true},
        AskCase{"Print17", "6", 17, "P;", "P;", 0, true},
        AskCase{"Print18", "6", 18, "P;", "P;", 0, true},
        AskCase{"Print9IsASyntaxError", "6", 9, "P;", "", 5, false},
        AskCase{"Print19IsUnknown", "6", 19, "P;", "", 14, false},
        AskCase{"Rec4", "A", 4, "1;2;12.5;2;", "L;1;2;12.5;2;", 0, true},
        AskCase{"Rec5", "A", 5, "T;", "X;T;", 0, true},
        AskCase{"Rec6", "A", 6, "1;5;", "E;1;5;", 0, true},
        AskCase{"Rec8", "A", 8, "1;5;", "C;1;5;", 0, true},
        AskCase{"Rec9", "A", 9, "1;5;", "I;1;5;", 0, true},
        AskCase{"Rec10", "A", 10, "T;", "H;;;;;;", 0, false},
        AskCase{"Rec13", "A", 13, "T;", "Z;T;", 0, true},
        AskCase{"Rec14", "A", 14, "T;", "A;T;", 0, true},
        AskCase{"Rec15", "A", 15, "T;", "Y;T;", 0, true},
        AskCase{"Rec16", "A", 16, "T;", "V;T;", 0, true},
        AskCase{"Rec17", "A", 17, "T;", "T;", 0, true},
        AskCase{"Rec18", "A", 18, "T;", "D;T;", 0, true},
        AskCase{"Rec7IsUnknown", "A", 7, "T;", "", 14, false},
        AskCase{"Rec19IsUnknown", "A", 19, "T;", "", 14, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Asks that do not fit the queued command, such as a type-5 ask with a print code, are let go
// silently. The command stays pending at 101 for a later ask.
TEST_F(SaleBinary, AsksThatDoNotFitTheQueuedCommandAreReleasedAndKeepIt) {
  const std::vector<std::pair<const char*, int>> released = {
      {"5", 5}, {"5", 16}, {"5", 17}, {"5", 18}, {"6", 4}, {"6", 6}};
  for (const auto& [type, code] : released) {
    Queue(code, "T;");
    const Step step = Ask(std::string("123456;5;") + type + ";", 0);
    EXPECT_THAT(step.sends, IsEmpty()) << type << "/" << code;
    EXPECT_THAT(step.messages, IsEmpty()) << type << "/" << code;
    EXPECT_EQ(srv->SetState(1, 13).PendingCmd, code);
    EXPECT_EQ(srv->SetState(1, 13).PendingState, 101);
    ASSERT_EQ(ResultOf(13, 3, 1), 0);
  }
}

// An empty payment is sent as "E;0;;;;;" and closes the transaction, as the closing answer does.
TEST_F(SaleBinary, AnEmptyPaymentEndsTheTransaction) {
  Queue(6, "");
  const auto trans = Trans();
  const Step step = Ask("123456;5;A;", 2);
  EXPECT_THAT(step.sends, ElementsAre("E;0;;;;;"));
  EXPECT_NE(Trans(), trans);
  EXPECT_EQ(Msg(), 1);
}

TEST_F(SaleBinary, APaymentWithTextKeepsTheTransaction) {
  Queue(6, "1;10;");
  const auto trans = Trans();
  Ask("123456;5;A;", 2);
  EXPECT_EQ(Trans(), trans);
}

// Code 11 is answered with "F;;;;;;" and is not held. Its 160 notice and its own code-11 result
// both arrive in the same ask, and the message number stays unchanged.
TEST_F(SaleBinary, TheFinalRecordIsNoticedAtOnceAndReportedAgainWhenSent) {
  Queue(11, "T;");
  const auto msg = Msg();
  const auto trans = Trans();
  const Step step = Ask("123456;5;A;", 4);
  EXPECT_THAT(step.sends, ElementsAre("F;;;;;;"));
  const std::string record = Record(trans, msg);
  EXPECT_THAT(step.messages,
              ElementsAre(To(1, 13, 160, 1, 0, record, "T;"), To(2, 13, 160, 1, 0, record, "T;"),
                          To(1, 13, 11, 1, 0, record, "T;"), To(2, 13, 11, 1, 0, record, "T;")));
  EXPECT_EQ(srv->SetState(1, 13).Held, 0);
  EXPECT_EQ(Msg(), msg);
}

// field3 is the fourth field of the ECR's message, and rewritten is how it reappears in the
// reported message.
struct RecordQueryCase {
  std::string field3;
  std::string rewritten;
  std::string answer;
};

class SaleRecordQuery : public SaleBinary,
                        public ::testing::WithParamInterface<RecordQueryCase> {};

TEST_P(SaleRecordQuery, Field3DecidesTheAnswer) {
  Queue(12, "T;");
  const auto msg = Msg();
  const auto trans = Trans();
  const Step step = Ask("123456;5;A;" + GetParam().field3 + ";X;", 2);
  EXPECT_THAT(step.sends, ElementsAre(GetParam().answer));
  const std::string message = "123456;5;" + GetParam().rewritten + ";X;";
  EXPECT_THAT(step.messages, ElementsAre(To(1, 13, 12, 1, 0, Record(trans, msg), message),
                                         To(2, 13, 12, 1, 0, Record(trans, msg), message)));
  EXPECT_EQ(srv->SetState(1, 13).Held, 0);
}

// field3 is read as a whole number. "007" becomes 7, and text that is not a number, such as "A1C",
// becomes 0. Zero gives "F;;;;;;" and any other value "H;;;;;;".
INSTANTIATE_TEST_SUITE_P(Fields, SaleRecordQuery,
                         ::testing::Values(RecordQueryCase{"007", "7", "H;;;;;;"},
                                           RecordQueryCase{"0", "0", "F;;;;;;"},
                                           RecordQueryCase{"A1C", "0", "F;;;;;;"},
                                           RecordQueryCase{"300", "300", "H;;;;;;"},
                                           RecordQueryCase{"-1", "-1", "H;;;;;;"}),
                         [](const auto& info) { return tallyra::testing::CaseName(info.index, info.param.field3); });

TEST_F(SaleBinary, NumbersThatAreNoNumbersGoIntoTheRecordAsZero) {
  Queue(5, "T;");
  const auto msg = Msg();
  const auto trans = Trans();
  // "12X456" is not a number, so the ECR number in the record is 0. The counter 999 is also
  // written as 0 in its one-byte place.
  const Step step = Ask("12X456;999;A;", 2);
  ASSERT_EQ(step.messages.size(), 2u);
  EXPECT_EQ(step.messages[0].Msg.Text1,
            Le(static_cast<std::uint32_t>(trans), 4) + Le(msg, 4) + Le(0, 4) + Le(0, 1));
}

// Answers that would not fit one block (244 characters at 9600 baud) are
// refused with "Buffer overflow" and never reach the line.
TEST_F(SaleBinary, AnAnswerTooLongForABlockIsRefused) {
  // For type A, code 5 sends "X;" plus the text: 2 + 243 = 245 characters, one over the
  // 244-character block limit. The answer is therefore refused with result 18.
  const std::string text(243, 'T');
  Queue(5, text);
  const Step step = Ask("123456;5;A;", 2);
  EXPECT_THAT(step.sends, IsEmpty());
  ASSERT_EQ(step.messages.size(), 2u);
  EXPECT_EQ(step.messages[0].Msg.Result, 18);
  EXPECT_EQ(step.messages[0].Msg.Code, 5);
}

// The text form (Options not 0).

TEST_F(SaleText, TheSaleStepIsNormalisedAndReportedAsText) {
  Queue(4, "1;2;12.5;2;");
  const auto msg = Msg();
  const auto trans = Trans();
  const Step step = Ask("123456;5;A;", 2);
  // The sale normaliser writes the price with two decimals and the quantity with three (12.5
  // becomes 12.50 and 2 becomes 2.000) and pads the answer with empty fields.
  EXPECT_THAT(step.sends, ElementsAre("L;1;2;12.50;2.000;;;"));
  // Text2 is the queued text followed by the ECR number, counter, message number and transaction
  // number.
  const std::string text = "1;2;12.5;2;123456;5;" + std::to_string(msg) + ";" +
                           std::to_string(trans) + ";";
  EXPECT_THAT(step.messages,
              ElementsAre(To(1, 13, 160, 1, 0, {}, text), To(2, 13, 160, 1, 0, {}, text)));
  // The reported text is kept with the hold, so that confirming the step can report it again.
  EXPECT_EQ(srv->SetState(1, 13).HeldText2, text);
}

struct TextCase {
  const char* name;
  const char* type;
  int code;
  std::string pending;
  std::string answer;
  std::string leading;
};

class SaleTextForms : public SaleText, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SaleTextForms, LeadWithTheCommandWhereItWasNormalisedOrPrinted) {
  Queue(GetParam().code, GetParam().pending);
  const auto msg = Msg();
  const auto trans = Trans();
  const Step step = Ask(std::string("123456;7;") + GetParam().type + ";", 2);
  EXPECT_THAT(step.sends, ElementsAre(GetParam().answer));
  ASSERT_EQ(step.messages.size(), 2u);
  EXPECT_EQ(step.messages[0].Msg.Text1, "");
  EXPECT_EQ(step.messages[0].Msg.Text2, GetParam().leading + "123456;7;" + std::to_string(msg) +
                                            ";" + std::to_string(trans) + ";");
}

// A payment of type 4 drops its amount ("4;7;" gives "E;4;;;;;"). Code 5 on a type-A ask has no
// normaliser, so Text2 starts with the ECR fields.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaleTextForms,
    ::testing::Values(
        TextCase{"SellNormalised", "5", 4, "1;2;3;4;", "1;2;3.00;4.000;;;", "1;2;3;4;"},
        TextCase{"PrintLeadsWithItsCommand", "6", 5, "P;", "P;", "P;"},
        TextCase{"RecPay", "A", 6, "1;7;", "E;1;7.00;;;;", "1;7;"},
        TextCase{"RecPayCard", "A", 6, "4;7;", "E;4;;;;;", "4;7;"},
        TextCase{"RecPercent", "A", 8, "1;-3.5;", "C;1;-3.50;;;;", "1;-3.5;"},
        TextCase{"RecRopo", "A", 9, "1;2;", "I;1;2.00;;;;", "1;2;"},
        TextCase{"RecWithoutNormaliserLeadsWithNothing", "A", 5, "T;", "X;T;", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaleText, AFailedNormaliserIsLoggedAndTheTextSentAsItWas) {
  tallyra::testing::LogCapture log;
  // The empty third field makes the sale normaliser throw EConvertError. The failure is logged
  // together with the block, and the text is sent with only its L prefix.
  Queue(4, "1;2;;4;");
  const Step step = Ask("123456;5;A;", 2);
  EXPECT_THAT(step.sends, ElementsAre("L;1;2;;4;"));
  EXPECT_EQ(log.Count("EXCEPTION in CheckSell - EConvertError:"), 1);
  EXPECT_EQ(log.Count("Block=1;2;;4;"), 1);
}

TEST_F(SaleText, AnEmptyPaymentIsReportedByItsNormaliserAndEndsTheTransaction) {
  tallyra::testing::LogCapture log;
  Queue(6, "");
  const Step step = Ask("123456;5;A;", 2);
  EXPECT_THAT(step.sends, ElementsAre("E;0;;;;;"));
  // The empty payment makes the payment normaliser fail and log it, yet the closing answer is
  // still sent.
  EXPECT_EQ(log.Count("EXCEPTION in CheckPay"), 1);
}

TEST_F(SaleText, TheRecordQueryReportsTheRewrittenMessageAndTheNumbers) {
  Queue(12, "T;");
  const auto msg = Msg();
  const auto trans = Trans();
  // In the text form the record query also reports field3 rewritten, here "007" as 7.
  const Step step = Ask("123456;5;A;007;", 2);
  ASSERT_EQ(step.messages.size(), 2u);
  EXPECT_EQ(step.messages[0].Msg.Text2,
            "123456;5;7;" + std::to_string(msg) + ";" + std::to_string(trans) + ";");
}

// With option bit 0, nothing is said while an answer is held.

TEST_F(SaleQuiet, TheHeldResultIsOnlyReportedWhenTheEcrConfirmsIt) {
  // With bit 0 set, the 160 notice is suppressed. The step's result still arrives once the counter
  // moves, with Text2 starting with the command text.
  Queue(5, "P;");
  const Step step = Ask("123456;5;6;", 0);
  EXPECT_THAT(step.sends, ElementsAre("P;"));
  EXPECT_THAT(step.messages, IsEmpty());
  EXPECT_EQ(srv->SetState(1, 13).Held, 1);
  srv->OnOnlineMessage(1, "123456;6;0;X;");
  const auto released = inbox.Take();
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].Msg.Code, 5);
  EXPECT_EQ(released[0].Msg.Result, 0);
  EXPECT_EQ(released[0].Msg.Text2.substr(0, 2), "P;");
}

TEST_F(SaleQuiet, ErrorsAreReportedAtOnce) {
  // Code 9 on a type-5 ask is refused with result 5, and refusals are reported even in the quiet
  // mode.
  Queue(9, "T;");
  const Step step = Ask("123456;5;5;", 2);
  ASSERT_EQ(step.messages.size(), 2u);
  EXPECT_EQ(step.messages[0].Msg.Result, 5);
}

}  // namespace
}  // namespace tallyra::ecrserver::testing
