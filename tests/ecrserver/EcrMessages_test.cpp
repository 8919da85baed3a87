// Messages from ECRs: the dispatch by type, the reshaping of fields, the
// numbers appended, the repetition check, the waits for the application's
// answer, and what happens to texts that make no sense.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/CaseNames.h"
#include "common/LogCapture.h"
#include "ecrserver/ServerHarness.h"
#include "link/FieldString.h"

namespace tallyra::ecrserver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ECR 1: client 1 owns SETs 1, 9 and 11, client 2 their monitors, and
// client 3 subscribes to the ECR's events.
class EcrMessages : public ::testing::Test, public ServerHarness {
 protected:
  // On ECR 1, client 1 takes each of SETs 1, 9 and 11, and client 2 takes the SET after each one,
  // which the forwarding below shows as that SET's monitor. Client 3 subscribes with set 254, code
  // 1. The inbox is then emptied, so each test sees only what it caused itself.
  void SetUp() override {
    for (int set : {1, 9, 11}) {
      Take(set, 1);
      Take(set + 1, 1, 2);
    }
    ASSERT_EQ(ResultOf(254, 1, 1, {}, 3), 0);
    inbox.Take();
  }

  // The numbers that the next numbered event of ECR 1 carries.
  std::string NextNumbers() {
    // Handling a numbered event appends these two values, each followed by a semicolon, e.g.
    // "4;17;".
    return std::to_string(srv->CurrentMsgNo(1)) + ";" + std::to_string(srv->TransNumber(1)) + ";";
  }

  std::vector<Received> Event(const std::string& message, int ecr = 1) {
    // Emptied first so the result holds only what this one message caused.
    inbox.Take();
    srv->OnOnlineMessage(ecr, message);
    return inbox.Take();
  }

  // What the subscriber, the owner and the monitor of `set` receive.
  static std::vector<Received> Forwarded(int set, int code, const std::string& text) {
    // The subscriber gets set 254, code 128 and Text1 "set;code;" naming the SET the event went
    // to. The owner and the monitor get that SET and code directly. The order is the order in
    // which the server sends them.
    const std::string text1 = std::to_string(set) + ";" + std::to_string(code) + ";";
    return {To(3, 254, 128, 1, 0, text1, text), To(1, set, code, 1, 0, {}, text),
            To(2, set, code, 1, 0, {}, text)};
  }
};

// Types that expect no answer.

struct PlainCase {
  const char* name;
  std::string message;
  int code;
  std::string text;  // before the numbers
  std::string after;  // after the numbers (fields moved behind them)
};

class PlainTypes : public EcrMessages, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainTypes, AreNumberedAndForwardedToSet1) {
  // Read before the event, because handling it consumes the message number.
  const std::string numbers = NextNumbers();
  EXPECT_THAT(Event(GetParam().message),
              ::testing::ElementsAreArray(
                  Forwarded(1, GetParam().code, GetParam().text + numbers + GetParam().after)));
  // (0, 0) means no ECR is waiting for an answer from the application.
  EXPECT_EQ(srv->Awaiting(), std::make_pair(0, 0));
}

// The type field, the third one, is left out of the forwarded text, and an empty type or counter
// reads as 0. In type 2 the amount (field 5 once the type is gone) gets a point before its last
// two digits: 1250 becomes 12.50, 7 becomes .7, and 3.5 stays.
INSTANTIATE_TEST_SUITE_P(
    Messages, PlainTypes,
    ::testing::Values(
        PlainCase{"Type0", "123456;5;0;AB;CD;", 128, "123456;5;AB;CD;", ""},
        PlainCase{"TypeG", "123456;5;G;X;", 128, "123456;5;X;", ""},
        PlainCase{"TypeB", "123456;5;B;X;", 130, "123456;5;X;", ""},
        PlainCase{"TypeF", "123456;5;F;X;", 133, "123456;5;X;", ""},
        PlainCase{"EmptyTypeReadsAs0", "123456;5;;X;", 128, "123456;5;X;", ""},
        PlainCase{"EmptyCounterReadsAs0", "123456;;0;X;", 128, "123456;0;X;", ""},
        PlainCase{"Type2AmountGetsItsPoint", "123456;5;2;;A;1250;", 134, "123456;5;0;A;12.50;",
                  ""},
        PlainCase{"Type2ShortAmount", "123456;5;2;7;A;7;Z;", 134, "123456;5;7;A;.7;Z;", ""},
        PlainCase{"Type2AmountWithPointStays", "123456;5;2;1;A;3.5;", 134, "123456;5;1;A;3.5;",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EcrMessages, AType2MessageWithoutField5PutsThePointIntoAnAppendedNumber) {
  // The numbers are appended before field 5 is read, so a short message
  // has one of them there.
  const int msg = srv->CurrentMsgNo(1);
  const int trans = srv->TransNumber(1);
  const auto received = Event("123456;5;2;1;");
  ASSERT_EQ(received.size(), 3u);
  // "123456;5;2;1;" keeps only three fields once the type is gone, so field 5 is the appended
  // transaction number, and that is the one that gets the point.
  EXPECT_EQ(received[1].Msg.Text2,
            "123456;5;1;" + std::to_string(msg) + ";" + link::InsertDecimalPoint(std::to_string(trans), 2) + ";");
}

TEST_F(EcrMessages, ARepeatedMessageIsLoggedAndDroppedUntilAnotherComesBetween) {
  tallyra::testing::LogCapture log;
  EXPECT_EQ(Event("123456;5;0;AB;").size(), 3u);
  // The identical second message is dropped and logged with its text as forwarded, without the
  // type field.
  EXPECT_THAT(Event("123456;5;0;AB;"), IsEmpty());
  EXPECT_EQ(log.Count("Repeated block: 123456;5;AB;"), 1);
  EXPECT_EQ(Event("123456;5;B;CD;").size(), 3u);
  // Once a different message has come in between, the same text passes again.
  EXPECT_EQ(Event("123456;5;0;AB;").size(), 3u);
  // Types that wait for an answer take no part.
  EXPECT_EQ(Event("123456;5;1;Q;").size(), 3u);
  EXPECT_EQ(Event("123456;5;1;Q;").size(), 3u);
}

TEST_F(EcrMessages, ARepeatedMessageStillUpdatesTheExecutionCounter) {
  Event("123456;5;0;AB;");
  EXPECT_EQ(srv->EcrState(1).ExecCounter, 5);
  // Fed without Event: the dropped repeat still sets the counter, and the next line shows 9
  // replacing 5 the same way.
  srv->OnOnlineMessage(1, "123456;5;0;AB;");
  EXPECT_EQ(srv->EcrState(1).ExecCounter, 5);
  Event("123456;9;0;AB;");
  EXPECT_EQ(srv->EcrState(1).ExecCounter, 9);
}

// Types that wait for the application's answer.

struct WaitCase {
  const char* name;
  std::string message;
  int set;
  int code;
  std::string text;  // before the numbers
};

class WaitingTypes : public EcrMessages, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingTypes, AreForwardedAndAwaitAnAnswer) {
  const std::string numbers = NextNumbers();
  EXPECT_THAT(Event(GetParam().message),
              ::testing::ElementsAreArray(
                  Forwarded(GetParam().set, GetParam().code, GetParam().text + numbers)));
  // Awaiting gives the ECR and the SET whose answer it waits for.
  EXPECT_EQ(srv->Awaiting(), std::make_pair(1, GetParam().set));
}

// Type 4 goes to SET 11, and types 8, 9, D and E go to SET 9. Type C's amount picks the code (-500
// gives 144; -5, 0, 500 or none give 145), is left out of the text, and empty fields read 0. Types
// 8, 9, D and E lose a point in their amount: 12.50 becomes 1250, and 1.2.3 becomes 12.3, so only
// the first point goes.
INSTANTIATE_TEST_SUITE_P(
    Messages, WaitingTypes,
    ::testing::Values(
        WaitCase{"Type1", "123456;5;1;DATA;", 1, 129, "123456;5;DATA;"},
        WaitCase{"Type7", "123456;5;7;DATA;", 1, 132, "123456;5;DATA;"},
        WaitCase{"Type4", "123456;5;4;DATA;", 11, 128, "123456;5;DATA;"},
        WaitCase{"TypeCNegative", "123456;5;C;;;-500;Z;", 1, 144, "123456;5;0;0;Z;"},
        WaitCase{"TypeCZero", "123456;5;C;1;2;0;", 1, 145, "123456;5;1;2;"},
        WaitCase{"TypeCShortNegative", "123456;5;C;1;2;-5;", 1, 145, "123456;5;1;2;"},
        WaitCase{"TypeCPositive", "123456;5;C;1;2;500;", 1, 145, "123456;5;1;2;"},
        WaitCase{"TypeCWithoutAmount", "123456;5;C;1;2;", 1, 145, "123456;5;1;2;"},
        WaitCase{"Type8", "123456;5;8;A;;12.50;", 9, 128, "123456;5;A;0;1250;"},
        WaitCase{"Type9", "123456;5;9;A;B;1.5;", 9, 129, "123456;5;A;B;15;"},
        WaitCase{"TypeD", "123456;5;D;A;B;7;", 9, 130, "123456;5;A;B;7;"},
        WaitCase{"TypeE", "123456;5;E;A;B;1.2.3;", 9, 131, "123456;5;A;B;12.3;"}),
    [](const auto& info) { return std::string(info.param.name); });

// SetUp takes SETs only for ECR 1, so SET 1 of ECR 2 has no owner; the message number stays
// untouched because nothing is numbered.
TEST_F(EcrMessages, AWaitingTypeWhoseSetHasNoOwnerIsDroppedWithoutNumbers) {
  const int msg = srv->CurrentMsgNo(2);
  EXPECT_THAT(Event("123456;5;1;DATA;", 2), IsEmpty());
  EXPECT_EQ(srv->Awaiting(), std::make_pair(0, 0));
  EXPECT_EQ(srv->CurrentMsgNo(2), msg);
}

TEST_F(EcrMessages, TheAnswerIsPreparedAndReportedOnceSent) {
  Event("123456;5;1;DATA;");
  // The monitor gets a copy at once, while the owner hears of the answer only when the send is
  // reported.
  EXPECT_THAT(Ask(1, 4, 1, "OK;"), ElementsAre(To(2, 1, 4, 1, 0, {}, "OK;")));
  EXPECT_EQ(srv->Awaiting(), std::make_pair(0, 0));
  // WaitRes holds the answer handed over for sending.
  const TWaitRes w = srv->WaitRes();
  EXPECT_EQ(w.Set, 1);
  EXPECT_EQ(w.Code, 4);
  EXPECT_EQ(w.Text2, "OK;");
  srv->OnOnlineSent(1, 0);
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 1, 4, 1, 0, {}, "OK;"), To(2, 1, 4, 1, 0, {}, "OK;")));
  // A second answer comes too late.
  EXPECT_EQ(ResultOf(1, 4, 1, "again"), 6);
}

TEST_F(EcrMessages, AnswerCPutsItsPrefixAndASendFailureIsReported) {
  Event("123456;5;9;A;B;1;");
  EXPECT_THAT(Ask(9, 8, 1, "X;"), ElementsAre(To(2, 9, 8, 1, 0, {}, "X;")));
  // Link result 3 maps to API result 10, and the text as reported carries the "C;" prefix put
  // before the answer.
  srv->OnOnlineSent(1, 3);
  EXPECT_THAT(inbox.Take(),
              ElementsAre(To(1, 9, 8, 1, 10, {}, "C;X;"), To(2, 9, 8, 1, 10, {}, "C;X;")));
}

TEST_F(EcrMessages, AnAnswerOnAnotherSetOrEcrComesTooLate) {
  Event("123456;5;4;DATA;");
  // Answers on SETs 1 and 9 are refused with 6 and leave the wait on SET 11 standing.
  EXPECT_EQ(ResultOf(1, 4, 1, "X"), 6);
  EXPECT_EQ(ResultOf(9, 9, 1), 6);
  EXPECT_EQ(srv->Awaiting(), std::make_pair(1, 11));
  EXPECT_EQ(ResultOf(11, 5, 1), 0);
  EXPECT_EQ(srv->Awaiting(), std::make_pair(0, 0));
}

TEST_F(EcrMessages, FinishEndsTheWaitWithoutAnAnswer) {
  Event("123456;5;E;A;B;1;");
  // Code 9 on the waiting SET: first the monitor's copy, then owner and monitor get result 0 with
  // no text, and no send report is needed.
  EXPECT_THAT(Ask(9, 9, 1), ElementsAre(To(2, 9, 9, 1, 0), To(1, 9, 9, 1, 0), To(2, 9, 9, 1, 0)));
  EXPECT_EQ(srv->Awaiting(), std::make_pair(0, 0));
  EXPECT_EQ(ResultOf(9, 5, 1), 6);
}

TEST_F(EcrMessages, NoAnswerInTimeEndsTheWait) {
  Event("123456;5;1;DATA;");
  // Stands for the line thread reporting that the wait ran out.
  srv->OnNoAnswer(1);
  EXPECT_EQ(srv->Awaiting(), std::make_pair(0, 0));
  EXPECT_EQ(ResultOf(1, 4, 1, "late"), 6);
}

// The wait ran out as the answer was handed over (the thread had stopped
// waiting, its report of the end had not yet come): the answer is not
// sent, the application learns that it came too late, and the next
// exchange of the ECR waits for an answer of its own.
TEST_F(EcrMessages, AnAnswerOvertakenByTheEndOfTheWaitIsReportedTooLate) {
  Event("123456;5;1;DATA;");
  EXPECT_THAT(Ask(1, 4, 1, "OK;"), ElementsAre(To(2, 1, 4, 1, 0, {}, "OK;")));
  srv->OnNoAnswer(1);
  // The answer already handed over comes back to owner and monitor with result 6.
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 1, 4, 1, 6, {}, "OK;"), To(2, 1, 4, 1, 6, {}, "OK;")));

  // The fake line's next take brings a new type 1 message, which opens a new wait.
  fake->ScriptTake(1, Reply{0, "123456;6;1;MORE;", {}});
  ASSERT_TRUE(inbox.WaitForCount(3));  // the event, to subscriber, owner and monitor
  EXPECT_EQ(inbox.Take()[1].Msg.Code, 129);
  EXPECT_EQ(srv->Awaiting(), std::make_pair(1, 1));
  Request(1, 4, 1, "NEW;");
  ASSERT_TRUE(inbox.WaitForCount(3));  // the copy, then the sending to owner and monitor
  EXPECT_THAT(inbox.Take(), ElementsAre(To(2, 1, 4, 1, 0, {}, "NEW;"), To(1, 1, 4, 1, 0, {}, "NEW;"),
                                        To(2, 1, 4, 1, 0, {}, "NEW;")));
  // Only the new answer went out on the line; the overtaken one was never sent.
  EXPECT_THAT(Sends(), ElementsAre("NEW;"));
}

// Type 3, the receipt's state. The short form has 19 fields after the
// type; a (field 19) and b (field 10) decide whether it is open, f5 and f6
// which code it gets. The long form has 21 with a in 12 and b in 11.

std::string Short3(const std::string& v, const std::string& f5, const std::string& f6,
                   const std::string& b, const std::string& a) {
  // A short type 3 message: v is the sub-kind, and the x fields are fillers whose content does not
  // matter.
  return "123456;5;3;" + v + ";x4;" + f5 + ";" + f6 + ";x7;x8;x9;" + b +
         ";x11;x12;x13;x14;x15;x16;x17;x18;" + a + ";";
}

std::string Long3(const std::string& v, const std::string& f5, const std::string& f6,
                  const std::string& b, const std::string& a) {
  // The long form: b and a sit in fields 11 and 12, followed by three more fillers.
  return "123456;5;3;" + v + ";x4;" + f5 + ";" + f6 + ";x7;x8;x9;x10;" + b + ";" + a +
         ";x13;x14;x15;x16;x17;x18;x19;x20;x21;";
}

struct Type3Case {
  const char* name;
  std::string message;
  int code;  // 0: nothing forwarded
  // The forwarded text with M for the message number and T for the
  // transaction number.
  std::string text;
  bool endsTransaction;
};

class Type3 : public EcrMessages, public ::testing::WithParamInterface<Type3Case> {};

TEST_P(Type3, IsForwardedWithTheCodeOfItsState) {
  const Type3Case& c = GetParam();
  const std::string msg = std::to_string(srv->CurrentMsgNo(1));
  const std::int32_t trans = srv->TransNumber(1);
  const auto received = Event(c.message);
  if (c.code == 0) {
    EXPECT_THAT(received, IsEmpty());
    return;
  }
  std::string text = c.text;
  // M and T each occur once in a case's text, so find gives their single places.
  text.replace(text.find('M'), 1, msg);
  text.replace(text.find('T'), 1, std::to_string(trans));
  EXPECT_THAT(received, ::testing::ElementsAreArray(Forwarded(1, c.code, text)));
  if (c.endsTransaction) {
    // A closing event starts a new transaction, and message numbering starts again at 1.
    EXPECT_NE(srv->TransNumber(1), trans);
    EXPECT_EQ(srv->CurrentMsgNo(1), 1);
  } else {
    EXPECT_EQ(srv->TransNumber(1), trans);
  }
}

// The fields after x7 as forwarded: kShortTail with b 20 and a 10, kShortClosedTail with b 10 and
// a 0, and kLongTail in the long form.
const std::string kShortTail = ";x8;x9;20;x11;x12;x13;x14;x15;x16;x17;x18;10;";
const std::string kShortClosedTail = ";x8;x9;10;x11;x12;x13;x14;x15;x16;x17;x18;0;";
const std::string kLongTail = ";x8;x9;x10;20;10;x13;x14;x15;x16;x17;x18;x19;x20;x21;";

// b 20 with a 10 is open; b 10 with a 0, b 20 with a 30, or an unreadable b ("2x5") is closed. An
// f5 or f6 of 0 or empty picks the code (135/136, 140/141 against 138/139 with both) and drops f6
// and x7 from the short form, while the long form keeps them. Sub-kinds 4 to 7 lose their field in
// the short form only, and 15 has a code only in the long form.
INSTANTIATE_TEST_SUITE_P(
    Messages, Type3,
    ::testing::Values(
        Type3Case{"ShortOpenWithoutF5", Short3("0", "0", "6", "20", "10"), 135,
                  "123456;5;0;x4;0" + kShortTail + "M;T;", false},
        Type3Case{"ShortClosedWithoutF5", Short3("1", "", "6", "10", "0"), 136,
                  "123456;5;1;x4;" + kShortClosedTail + "M;T;", true},
        Type3Case{"ShortOpenWithoutF6", Short3("2", "3", "0", "20", "10"), 140,
                  "123456;5;2;x4;3" + kShortTail + "M;T;", false},
        Type3Case{"ShortClosedWithoutF6", Short3("3", "3", "", "20", "30"), 141,
                  "123456;5;3;x4;3;x8;x9;20;x11;x12;x13;x14;x15;x16;x17;x18;30;M;T;", true},
        Type3Case{"ShortOpenWithBoth", Short3("8", "3", "4", "20", "10"), 138,
                  "123456;5;8;x4;3;4;x7" + kShortTail + "M;T;", false},
        Type3Case{"ShortClosedWithBoth", Short3("9", "3", "4", "10", "20"), 139,
                  "123456;5;9;x4;3;4;x7;x8;x9;10;x11;x12;x13;x14;x15;x16;x17;x18;20;M;T;",
                  true},
        Type3Case{"ShortEmptySubKindIs0", Short3("", "3", "4", "20", "10"), 138,
                  "123456;5;0;x4;3;4;x7" + kShortTail + "M;T;", false},
        Type3Case{"ShortUnreadableAmountIsZero", Short3("0", "3", "4", "2x5", "1.5"), 139,
                  "123456;5;0;x4;3;4;x7;x8;x9;2x5;x11;x12;x13;x14;x15;x16;x17;x18;1.5;M;T;",
                  true},
        Type3Case{"Short4", Short3("4", "3", "4", "20", "10"), 137,
                  "123456;5;x4;3;4;x7" + kShortTail + "M;T;", true},
        Type3Case{"Short5", Short3("5", "3", "4", "20", "10"), 142,
                  "123456;5;x4;3;4;x7" + kShortTail + "M;T;", true},
        Type3Case{"Short6", Short3("6", "3", "4", "20", "10"), 143,
                  "123456;5;x4;3;4;x7" + kShortTail + "M;T;", true},
        Type3Case{"Short7", Short3("7", "3", "4", "20", "10"), 143,
                  "123456;5;x4;3;4;x7" + kShortTail + "M;T;", true},
        Type3Case{"Short15HasNoCode", Short3("15", "3", "4", "20", "10"), 0, "", false},
        Type3Case{"ShortUnknownSubKind", Short3("10", "3", "4", "20", "10"), 0, "", false},
        Type3Case{"ShortSubKindNotANumber", Short3("abc", "3", "4", "20", "10"), 0, "", false},
        Type3Case{"ShortSubKindOutOfRange", Short3("260", "3", "4", "20", "10"), 0, "", false},
        Type3Case{"LongOpenKeepsFields6And7", Long3("0", "0", "6", "20", "10"), 135,
                  "123456;5;0;x4;0;6;x7" + kLongTail + "M;T;", false},
        Type3Case{"LongClosedWithBoth", Long3("3", "3", "4", "10", "20"), 139,
                  "123456;5;3;x4;3;4;x7;x8;x9;x10;10;20;x13;x14;x15;x16;x17;x18;x19;x20;x21;M;T;",
                  true},
        Type3Case{"Long4KeepsItsSubKind", Long3("4", "3", "4", "20", "10"), 137,
                  "123456;5;4;x4;3;4;x7" + kLongTail + "M;T;", true},
        Type3Case{"Long15", Long3("15", "3", "4", "20", "10"), 146,
                  "123456;5;15;x4;3;4;x7" + kLongTail + "M;T;", true},
        Type3Case{"LongUnknownSubKind", Long3("20", "3", "4", "20", "10"), 0, "", false},
        Type3Case{"LongSubKindOutOfRange", Long3("-129", "3", "4", "20", "10"), 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EcrMessages, AClosingEventEndsItsTransactionForTheNextEvent) {
  const std::int32_t trans = srv->TransNumber(1);
  const auto closing = Event(Short3("4", "3", "4", "20", "10"));
  ASSERT_EQ(closing.size(), 3u);
  // The closing event still carries the transaction number it belongs to.
  EXPECT_TRUE(closing[1].Msg.Text2.ends_with(";" + std::to_string(trans) + ";"));
  const auto next = Event("123456;5;0;NEXT;");
  ASSERT_EQ(next.size(), 3u);
  // The next event is message 1 of the new transaction.
  EXPECT_EQ(next[1].Msg.Text2, "123456;5;NEXT;1;" + std::to_string(srv->TransNumber(1)) + ";");
  EXPECT_NE(srv->TransNumber(1), trans);
}

TEST_F(EcrMessages, AnOutOfRangeSubKindIsLoggedAndStillConsumesItsMessageNumber) {
  tallyra::testing::LogCapture log;
  const int msg = srv->CurrentMsgNo(1);
  EXPECT_THAT(Event(Short3("128", "3", "4", "20", "10")), IsEmpty());
  EXPECT_EQ(log.Count("Wrong sub-kind of message 3 from ECR 1: 128"), 1);
  // Here the message number advances although nothing is forwarded, unlike a SET without an owner.
  EXPECT_EQ(srv->CurrentMsgNo(1), msg + 1);
}

// Messages without handling.

TEST_F(EcrMessages, AnUnknownTypeIsLoggedAndEndsTheWait) {
  tallyra::testing::LogCapture log;
  Event("123456;5;1;DATA;");
  ASSERT_EQ(srv->Awaiting(), std::make_pair(1, 1));
  // ":1" is no known type; it is logged with its text as it would be forwarded, without the type.
  EXPECT_THAT(Event("123456;5;:1;DATA;"), IsEmpty());
  EXPECT_EQ(log.Count("Unknown message from ECR 1  Block:123456;5;DATA;"), 1) << log.Text();
  // The unknown message ends the wait that was open on SET 1.
  EXPECT_EQ(srv->Awaiting(), std::make_pair(0, 0));
  EXPECT_THAT(Event("123456;5;X;"), IsEmpty());
  // 2 because this text is also a prefix of the first log line.
  EXPECT_EQ(log.Count("Unknown message from ECR 1  Block:123456;5;"), 2);
}

// The execution counter: a number 0..255 is kept; anything else reads as
// 0, is logged, and the message is handled as usual.
struct CounterCase {
  std::string field;
  int counter;
  bool logged;
};

class ExecutionCounter : public EcrMessages, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(ExecutionCounter, IsReadFromField2) {
  tallyra::testing::LogCapture log;
  const auto received = Event("123456;" + GetParam().field + ";0;A;");
  EXPECT_EQ(srv->EcrState(1).ExecCounter, GetParam().counter);
  EXPECT_EQ(log.Count("Wrong execution counter from ECR 1: "), GetParam().logged ? 1 : 0);
  ASSERT_EQ(received.size(), 3u) << "the message is forwarded all the same";
  // The forwarded text keeps the field as sent ("256" stays 256) although the counter reads 0;
  // only an empty field shows as 0.
  const std::string shown = GetParam().field.empty() ? "0" : GetParam().field;
  EXPECT_TRUE(received[1].Msg.Text2.starts_with("123456;" + shown + ";A;"));
}

// 256, -1, letters and a number beyond int range all read as 0 and are logged.
INSTANTIATE_TEST_SUITE_P(Fields, ExecutionCounter,
                         ::testing::Values(CounterCase{"42", 42, false}, CounterCase{"0", 0, false},
                                           CounterCase{"255", 255, false},
                                           CounterCase{"", 0, false},
                                           CounterCase{"256", 0, true},
                                           CounterCase{"-1", 0, true},
                                           CounterCase{"abc", 0, true},
                                           CounterCase{"99999999999", 0, true}),
                         [](const auto& info) { return tallyra::testing::CaseName(info.index, info.param.field); });

// Nothing the ECR or the application sends may break the server: random
// messages and requests, then the server still answers.
TEST_F(EcrMessages, RandomTextsDoNoHarm) {
  tallyra::testing::LogCapture log;
  // The fixed seed feeds the same sequence on every run, so a failure repeats.
  std::mt19937 random(20240607);
  // Semicolons are repeated so that field splits come often, with bytes above 127 mixed in.
  const std::string alphabet = "0123456789;;;;;;.-ABCDEGF:X \xFF\x80";
  const auto text = [&](std::size_t maxLength) {
    std::string t(random() % (maxLength + 1), ' ');
    for (char& c : t) c = alphabet[random() % alphabet.size()];
    return t;
  };
  const std::string types = "0123456789ABCDEFGX;";
  // Each round sends a typed message to one of ECRs 1 to 99 and a raw text to ECR 1. It also sends
  // a request from one of clients 0 to 3: up to 11 header bytes below 24, then text. Every
  // hundredth round also feeds a send report and an inline answer with random results.
  for (int i = 0; i < 1500; ++i) {
    std::string message = text(20) + ";" + text(4) + ";" + types[random() % types.size()] + ";" +
                          text(280);
    srv->OnOnlineMessage(1 + static_cast<int>(random() % 99), message);
    srv->OnOnlineMessage(1, text(300));
    std::string request(random() % 12, '\0');
    for (char& c : request) c = static_cast<char>(random() % 24);
    request += text(260);
    EXPECT_NO_THROW(srv->ProcessApiMessage(static_cast<ClientId>(random() % 4), request));
    if (i % 100 == 0) {
      srv->OnOnlineSent(1, static_cast<std::uint8_t>(random()));
      srv->OnInlineAnswer(1 + static_cast<int>(random() % 99), text(300),
                          static_cast<std::uint8_t>(random()));
    }
  }
  // The identification request (set 255, code 1) must still get its usual answer after all of
  // that.
  EXPECT_THAT(Ask(255, 1, 1), ElementsAre(To(1, 255, 1, 1, 0, {}, "ECRSRVAPI;v2.0.0.1;1;")));
}

}  // namespace
}  // namespace tallyra::ecrserver::testing
