// Requests from the application: dispatch, SETs taken and freed, queued
// commands, answers to ECR events, subscriptions, identification, and the
// InLine exchange that carries a SET 5 command over the line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ecrserver/ServerHarness.h"

namespace tallyra::ecrserver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every test gets its own ServerHarness, so SETs, queues and subscriptions start empty.
class Commands : public ::testing::Test, public ServerHarness {};

// Dispatch of requests that name no operation. Client 2 watches SET 6 of
// ECR 1, so that the table shows who else gets each answer.

struct DispatchCase {
  // The request comes from client 1 with no text. `expected` lists every message the application
  // receives, in order.
  const char* name;
  int set, code, ecr;
  std::vector<Received> expected;
};

class Dispatch : public Commands, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, AnswersAsTheCatalogueSays) {
  // Only the rows on SET 5 list a copy to client 2, so monitor SET 6 mirrors working SET 5 alone.
  Take(6, 1, 2);
  const DispatchCase& c = GetParam();
  EXPECT_THAT(Ask(c.set, c.code, c.ecr), ::testing::ElementsAreArray(c.expected));
}

// Unknown SETs (0, 15, 253) get 19, a code the SET lacks gets 14, and ECR 0 or 100 gets 20.
// Identification echoes any ECR, even 0. Other codes of SETs 255 and 254 get no answer at all.
INSTANTIATE_TEST_SUITE_P(
    Requests, Dispatch,
    ::testing::Values(
        DispatchCase{"Set15IsUnknown", 15, 1, 1, {To(1, 15, 1, 1, 19)}},
        DispatchCase{"Set0IsUnknown", 0, 1, 1, {To(1, 0, 1, 1, 19)}},
        DispatchCase{"Set253IsUnknown", 253, 2, 1, {To(1, 253, 2, 1, 19)}},
        DispatchCase{"Code20IsUnknownToTheClientOnly", 5, 20, 1, {To(1, 5, 20, 1, 14)}},
        DispatchCase{"Code0IsUnknownToTheClientOnly", 5, 0, 1, {To(1, 5, 0, 1, 14)}},
        DispatchCase{"Ecr0IsWrong", 5, 1, 0, {To(1, 5, 1, 0, 20)}},
        DispatchCase{"Ecr100IsWrong", 5, 1, 100, {To(1, 5, 1, 100, 20)}},
        DispatchCase{"NoOperationGoesToTheMonitorToo", 5, 16, 1,
                     {To(1, 5, 16, 1, 14), To(2, 5, 16, 1, 14)}},
        DispatchCase{"Set3HasOnlyTakeAndFree", 3, 3, 1, {To(1, 3, 3, 1, 14)}},
        DispatchCase{"Set11HasNoAnswerC", 11, 8, 1, {To(1, 11, 8, 1, 14)}},
        DispatchCase{"Set1HasNoCode9", 1, 9, 1, {To(1, 1, 9, 1, 14)}},
        DispatchCase{"MonitorSetsOnlyTakeAndFree", 6, 3, 1, {To(1, 6, 3, 1, 14)}},
        DispatchCase{"Set5HasNoCode18", 5, 18, 1, {To(1, 5, 18, 1, 14), To(2, 5, 18, 1, 14)}},
        DispatchCase{"Set13HasNoCode19", 13, 19, 1, {To(1, 13, 19, 1, 14)}},
        DispatchCase{"Identification", 255, 1, 7,
                     {To(1, 255, 1, 7, 0, {}, "ECRSRVAPI;v2.0.0.1;1;")}},
        DispatchCase{"IdentificationEchoesAnyEcr", 255, 1, 0,
                     {To(1, 255, 1, 0, 0, {}, "ECRSRVAPI;v2.0.0.1;1;")}},
        DispatchCase{"OtherServerCodesAreIgnored", 255, 2, 7, {}},
        DispatchCase{"OtherSubscriptionCodesAreIgnored", 254, 3, 1, {}},
        DispatchCase{"SubscriptionToEcr0IsRefused", 254, 1, 0, {To(1, 254, 1, 0, 20)}},
        DispatchCase{"SubscriptionToEcr100IsRefused", 254, 1, 100, {To(1, 254, 1, 100, 20)}},
        DispatchCase{"UnsubscriptionFromEcr200IsRefused", 254, 2, 200,
                     {To(1, 254, 2, 200, 20)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, TheIdentificationAnswerHas26Characters) {
  std::string raw;
  onMessage = [&](ClientId, const std::string& message) { raw = message; };
  Request(255, 1, 3);
  EXPECT_EQ(raw.size(), 26u);
  // The header reads set 255, code 1, Text1Len 0, ECR 3, result 0.
  EXPECT_EQ(raw.substr(0, 5), std::string("\xFF\x01\x00\x03\x00", 5));
}

TEST_F(Commands, MalformedRequestsAreAnsweredWithoutHarm) {
  // Shorter than a header: the missing bytes read as 0, so Set 0.
  inbox.Take();
  srv->ProcessApiMessage("");
  // A single byte gives set 5, code 0, ECR 0. The answer is 14 and not 20, so the code is checked
  // before the ECR.
  srv->ProcessApiMessage(std::string("\x05", 1));
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 0, 0, 0, 19), To(1, 5, 0, 0, 14)));
  // A Text1Len beyond the end and a message longer than 255 characters.
  srv->ProcessApiMessage(std::string("\x05\x01\xFF\x01\x00", 5) + "abc");
  // Every header byte is 5, so this is code 5 on SET 5 of ECR 5.
  srv->ProcessApiMessage(std::string(600, '\x05'));
  const auto received = inbox.Take();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], To(1, 5, 1, 1, 0, {}, "ECRSRVAPI"));
  EXPECT_EQ(received[1].Msg.Result, 4) << "(5, 5) on ECR 5 queues on a SET nobody owns";
}

// Client 0 is the sender of both requests. The take of SET 5 is done, but nothing reaches the
// inbox.
TEST_F(Commands, RequestsOfClientZeroAreCarriedOutButNeverAnswered) {
  inbox.Take();
  Request(255, 1, 1, {}, 0);
  Request(5, 1, 1, {}, 0);
  EXPECT_THAT(inbox.All(), IsEmpty());
}

// Taking and freeing SETs.

TEST_F(Commands, TakeOfAWorkingSetAnswersWithTheServerTagAndAttachesTheEcr) {
  EXPECT_THAT(Ask(5, 1, 1), ElementsAre(To(1, 5, 1, 1, 0, {}, "ECRSRVAPI")));
  EXPECT_EQ(srv->SetState(1, 5).Owner, 1);
  EXPECT_EQ(srv->EcrState(1).UseCount, 1);

  // A second take by the owner is refused with 2. SET 7 conflicts with the owned SET 5, while SET
  // 13 does not.
  EXPECT_THAT(Ask(5, 1, 1), ElementsAre(To(1, 5, 1, 1, 2, {}, "ECRSRVAPI")));
  EXPECT_THAT(Ask(7, 1, 1), ElementsAre(To(1, 7, 1, 1, 2, {}, "ECRSRVAPI")));
  EXPECT_THAT(Ask(13, 1, 1), ElementsAre(To(1, 13, 1, 1, 0, {}, "ECRSRVAPI")));
  // Each working SET taken on the ECR adds one to UseCount: SETs 5 and 13 give 2.
  EXPECT_EQ(srv->EcrState(1).UseCount, 2);
}

TEST_F(Commands, PasswordsAreEmpty) {
  // Only the first `;` field is the password, and it must be empty. Any other text gives 8, with
  // or without the trailing `;`.
  EXPECT_THAT(Ask(5, 1, 1, "secret;"), ElementsAre(To(1, 5, 1, 1, 8, {}, "ECRSRVAPI")));
  EXPECT_THAT(Ask(6, 1, 1, "secret"), ElementsAre(To(1, 6, 1, 1, 8)));
  EXPECT_THAT(Ask(254, 1, 1, "x;"), ElementsAre(To(1, 254, 1, 1, 8)));
  // A text that starts with `;` has an empty first field, so what follows it is ignored.
  EXPECT_EQ(ResultOf(5, 1, 1, ";anything after the first field;"), 0);
  EXPECT_EQ(ResultOf(6, 1, 1, ";"), 0);
}

// Which working SETs block which: every pair on one ECR. Each row is the
// answer to a take of the SET on the left while client 2 owns the SET of
// the column (0 taken, 2 a conflicting SET is owned).
TEST_F(Commands, ConflictingSetsCannotBeTakenTogether) {
  constexpr int kHeld[] = {1, 3, 5, 7, 9, 11, 13};
  struct Row {
    int wanted;
    int answers[7];
  };
  // The table is symmetric, and its diagonal is always 2 because client 2 already owns that SET.
  constexpr Row kRows[] = {
      //      held:  1  3  5  7  9 11 13
      {1, /*     */ {2, 2, 0, 2, 0, 0, 0}},
      {3, /*     */ {2, 2, 0, 2, 2, 2, 2}},
      {5, /*     */ {0, 0, 2, 2, 0, 0, 0}},
      {7, /*     */ {2, 2, 2, 2, 2, 2, 0}},
      {9, /*     */ {0, 2, 0, 2, 2, 0, 0}},
      {11, /*    */ {0, 2, 0, 2, 0, 2, 0}},
      {13, /*    */ {0, 2, 0, 0, 0, 0, 2}},
  };
  for (const Row& row : kRows) {
    for (int column = 0; column < 7; ++column) {
      const int held = kHeld[column];
      Take(held, 1, 2);
      const auto answer = Ask(row.wanted, 1, 1);
      ASSERT_FALSE(answer.empty());
      EXPECT_EQ(answer[0].Msg.Result, row.answers[column]) << "SET " << row.wanted << " while " << held
                                                           << " is owned";
      // A successful take by client 1 is freed, so the next cell starts clean.
      if (row.answers[column] == 0) {
        EXPECT_EQ(ResultOf(row.wanted, 2, 1), 0);
      }
      // Client 2 frees its SET after every cell, so each cell is tested alone.
      EXPECT_EQ(ResultOf(held, 2, 1, {}, 2), 0);
    }
  }
  // With every SET freed again, no polling may remain.
  EXPECT_FALSE(srv->PollingActive());
}

// A monitor SET is blocked by nothing but its own owner.
TEST_F(Commands, AMonitorSetIsBlockedOnlyByItself) {
  // 4 is a second monitor SET. Client 1's take of monitor SET 2 succeeds beside each held SET and
  // is freed again.
  for (int held : {1, 3, 5, 7, 9, 11, 13, 4}) {
    Take(held, 1, 2);
    EXPECT_EQ(ResultOf(2, 1, 1), 0) << "SET 2 while " << held << " is owned";
    EXPECT_EQ(ResultOf(2, 2, 1), 0);
    EXPECT_EQ(ResultOf(held, 2, 1, {}, 2), 0);
  }
  Take(2, 1, 2);
  EXPECT_EQ(ResultOf(2, 1, 1), 2);
}

TEST_F(Commands, ConflictsAreCountedPerEcr) {
  // Client 2's SET 7 is on ECR 1, while client 1 asks for SET 5 on ECR 2, so there is no conflict.
  Take(7, 1, 2);
  EXPECT_EQ(ResultOf(5, 1, 2), 0);
}

TEST_F(Commands, TakeOfSet13WithOptionBit0AnswersTheClientWithAnEmptyText) {
  // The fixture's server is destroyed, so only `h`'s server runs.
  srv.reset();
  HarnessOptions options;
  options.Options = 1;
  ServerHarness h(options);
  // Client 2 watches SET 13 through SET 14.
  h.Take(14, 1, 2);
  // Option bit 0 sends client 1 an empty text, while the monitor's copy still carries the tag. SET
  // 5 is unaffected.
  EXPECT_THAT(h.Ask(13, 1, 1),
              ElementsAre(To(2, 13, 1, 1, 0), To(1, 13, 1, 1, 0),
                          To(2, 13, 1, 1, 0, {}, "ECRSRVAPI")));
  EXPECT_THAT(h.Ask(5, 1, 1), ElementsAre(To(1, 5, 1, 1, 0, {}, "ECRSRVAPI")));
}

TEST_F(Commands, TheMonitorSeesEachRequestBeforeItsAnswer) {
  Take(6, 1, 2);
  EXPECT_THAT(Ask(5, 1, 1, ";"), ElementsAre(To(2, 5, 1, 1, 0, {}, ";"),
                                             To(1, 5, 1, 1, 0, {}, "ECRSRVAPI"),
                                             To(2, 5, 1, 1, 0, {}, "ECRSRVAPI")));
  // A refused request too, and requests without an immediate answer.
  EXPECT_THAT(Ask(5, 3, 1, {}, 3), ElementsAre(To(2, 5, 3, 1, 0), To(3, 5, 3, 1, 4),
                                               To(2, 5, 3, 1, 4)));
  // Queuing a command (code 6) is not answered at once, so only the monitor's copy appears.
  EXPECT_THAT(Ask(5, 6, 1, "CMD;"), ElementsAre(To(2, 5, 6, 1, 0, {}, "CMD;")));
}

TEST_F(Commands, MonitorTakeAnswersTheClientOnlyAndAttachesNothing) {
  // The answer to a monitor take has no tag, and UseCount stays 0 because no ECR is attached.
  EXPECT_THAT(Ask(6, 1, 1), ElementsAre(To(1, 6, 1, 1, 0)));
  EXPECT_EQ(srv->SetState(1, 6).Owner, 1);
  EXPECT_EQ(srv->EcrState(1).UseCount, 0);
  // A second client's take of an owned monitor SET gets 2, and its free attempt gets 4.
  EXPECT_THAT(Ask(6, 1, 1, {}, 2), ElementsAre(To(2, 6, 1, 1, 2)));
  EXPECT_THAT(Ask(6, 2, 1, {}, 2), ElementsAre(To(2, 6, 2, 1, 4)));
  EXPECT_THAT(Ask(6, 2, 1), ElementsAre(To(1, 6, 2, 1, 0)));
  EXPECT_EQ(srv->SetState(1, 6).Owner, 0);
}

// The client that takes a monitor SET is answered before the SET becomes
// its own: what happens on the working SET while the answer goes out is
// not copied to it ahead of that answer, what happens afterwards is.
TEST_F(Commands, TheMonitorTakeIsAnsweredBeforeTheMonitorGetsCopies) {
  Take(5, 1);
  bool stateAsked = false;
  onMessage = [&](ClientId client, const std::string& message) {
    // The state request is sent from inside the callback, on the first SET 6 message to client 2,
    // which is its take answer. std::exchange lets this happen only once.
    if (client == 2 && SplitApiMessage(message).Set == 6 && !std::exchange(stateAsked, true)) {
      Request(5, 7, 1);
    }
  };
  // The state answer that goes out during the take answer reaches client 1 without a copy to the
  // new monitor.
  EXPECT_THAT(Ask(6, 1, 1, {}, 2), ElementsAre(To(2, 6, 1, 1, 0), To(1, 5, 7, 1, 0)));
  EXPECT_EQ(srv->SetState(1, 6).Owner, 2);
  // Once the take is done, client 2 gets both the request and the answer.
  EXPECT_THAT(Ask(5, 7, 1), ElementsAre(To(2, 5, 7, 1, 0), To(1, 5, 7, 1, 0), To(2, 5, 7, 1, 0)));
}

TEST_F(Commands, OnlyTheOwnerFreesAWorkingSet) {
  Take(5, 1);
  EXPECT_THAT(Ask(5, 2, 1, {}, 2), ElementsAre(To(2, 5, 2, 1, 4)));
  EXPECT_THAT(Ask(5, 2, 1), ElementsAre(To(1, 5, 2, 1, 0)));
  EXPECT_EQ(srv->SetState(1, 5).Owner, 0);
  // With no owner left, even the former owner's free gets 4.
  EXPECT_THAT(Ask(5, 2, 1), ElementsAre(To(1, 5, 2, 1, 4)));
}

// Requests on a SET that the client does not own.
TEST_F(Commands, EveryOperationButTheTakesIsRefusedToOthers) {
  Take(1, 1);
  Take(5, 1);
  Take(13, 1);
  const std::vector<std::pair<int, int>> requests = {
      {1, 3}, {1, 4}, {1, 5}, {1, 7}, {1, 8}, {5, 3}, {5, 6}, {5, 7}, {13, 4}, {13, 7}, {5, 2}};
  for (const auto& [set, code] : requests) {
    // Client 2 owns none of these SETs, so each request is refused with 4 before its text is
    // looked at.
    EXPECT_EQ(ResultOf(set, code, 1, "X;", 2), std::optional<int>(4)) << set << "/" << code;
  }
  // The refused code 6 queued nothing.
  EXPECT_EQ(srv->SetState(1, 5).PendingCmd, 0);
}

// Queued commands and their state.

TEST_F(Commands, AQueuedCommandIsReportedByStateUntilReset) {
  Take(5, 1);
  // Code 6 is stored silently and the text is kept unchanged.
  EXPECT_THAT(Ask(5, 6, 1, "16;1;0;"), IsEmpty());
  EXPECT_EQ(srv->SetState(1, 5).PendingText, "16;1;0;");
  // State (code 7) reports 101 while a command waits.
  EXPECT_EQ(ResultOf(5, 7, 1), 101);
  // Only one command may wait. A second one, or a code 17, is refused with 3 until code 3 resets
  // the queue.
  EXPECT_THAT(Ask(5, 6, 1, "other"), ElementsAre(To(1, 5, 6, 1, 3)));
  EXPECT_THAT(Ask(5, 17, 1, "U;"), ElementsAre(To(1, 5, 17, 1, 3)));
  EXPECT_EQ(ResultOf(5, 3, 1), 0);
  EXPECT_EQ(ResultOf(5, 7, 1), 0);
  // After the reset, code 17 queues again without an answer.
  EXPECT_THAT(Ask(5, 17, 1, "U;"), IsEmpty());
}

TEST_F(Commands, FreeingSet5DropsTheQueuedCommand) {
  Take(5, 1);
  Request(5, 6, 1, "CMD;");
  EXPECT_EQ(ResultOf(5, 2, 1), 0);
  Take(5, 1, 2);
  // The new owner finds no pending command left by client 1.
  EXPECT_EQ(ResultOf(5, 7, 1, {}, 2), 0);
}

TEST_F(Commands, Set13QueuesEveryCommandOfTheSaleDialogue) {
  Take(13, 1);
  for (int code : {4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
    EXPECT_THAT(Ask(13, code, 1, "T;"), IsEmpty()) << code;
    EXPECT_EQ(srv->SetState(1, 13).PendingCmd, code);
    // Each command is reset before the next. Otherwise the next code would be refused with 3 and
    // PendingCmd would keep the old code.
    EXPECT_EQ(ResultOf(13, 3, 1), 0);
  }
}

// Answers to ECR events, when none waits.

TEST_F(Commands, AnAnswerWithoutAWaitingEventComesTooLate) {
  Take(1, 1);
  Take(2, 1, 2);
  // With no event waiting, the owner's answer gets 6. Client 2, through monitor SET 2, sees the
  // request and the result.
  EXPECT_THAT(Ask(1, 4, 1, "OK;"), ElementsAre(To(2, 1, 4, 1, 0, {}, "OK;"), To(1, 1, 4, 1, 6),
                                               To(2, 1, 4, 1, 6)));
  // Client 3 does not own SET 1, so 4 comes ahead of 6.
  EXPECT_THAT(Ask(1, 4, 1, "OK;", 3), ElementsAre(To(2, 1, 4, 1, 0, {}, "OK;"), To(3, 1, 4, 1, 4),
                                                  To(2, 1, 4, 1, 4)));
  EXPECT_EQ(ResultOf(1, 5, 1), 6);
  EXPECT_EQ(ResultOf(1, 8, 1), 6);
}

// Subscriptions.

TEST_F(Commands, ATwiceSubscribedClientGetsEveryEventTwice) {
  // Both subscriptions are accepted, and the list keeps the client twice.
  EXPECT_THAT(Ask(254, 1, 3, {}, 5), ElementsAre(To(5, 254, 1, 3, 0)));
  EXPECT_THAT(Ask(254, 1, 3, {}, 5), ElementsAre(To(5, 254, 1, 3, 0)));
  inbox.Take();
  // An online message from ECR 3 reaches client 5 once for each entry, on SET 254 with Text1
  // "1;128;".
  srv->OnOnlineMessage(3, "123456;1;0;EVENT;");
  const auto received = inbox.All();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], received[1]);
  EXPECT_EQ(received[0].Client, 5);
  EXPECT_EQ(received[0].Msg.Set, 254);
  EXPECT_EQ(received[0].Msg.Text1, "1;128;");
}

TEST_F(Commands, TheTwentyFirstSubscriptionIsRefused) {
  for (ClientId c = 1; c <= 20; ++c) ASSERT_EQ(ResultOf(254, 1, 4, {}, c), 0);
  // The list holds 20 entries, and the 21st subscriber gets 2.
  EXPECT_EQ(ResultOf(254, 1, 4, {}, 21), 2);
  EXPECT_EQ(srv->EcrState(4).SubscriberCount, 20);
}

TEST_F(Commands, UnsubscribingRemovesTheFirstEntryOfTheClient) {
  for (ClientId c : {7, 8, 7, 9}) ASSERT_EQ(ResultOf(254, 1, 2, {}, c), 0);
  // Client 7 is listed as 7, 8, 7, 9. Unsubscribing removes the first 7, the rest move up, and the
  // freed slot is zeroed.
  EXPECT_EQ(ResultOf(254, 2, 2, {}, 7), 0);
  TEcr e = srv->EcrState(2);
  ASSERT_EQ(e.SubscriberCount, 3);
  EXPECT_EQ(e.Subscribers[0], 8);
  EXPECT_EQ(e.Subscribers[1], 7);
  EXPECT_EQ(e.Subscribers[2], 9);
  EXPECT_EQ(e.Subscribers[3], 0);
  // Client 6 was never subscribed, so it gets 4. The remaining 7 goes on the next call, and a
  // third call finds none and gets 4.
  EXPECT_EQ(ResultOf(254, 2, 2, {}, 6), 4);
  EXPECT_EQ(ResultOf(254, 2, 2, {}, 7), 0);
  EXPECT_EQ(ResultOf(254, 2, 2, {}, 7), 4);
}

// The InLine exchange of a SET 5 command, on the scripted line.

class InlineExchange : public Commands {
 protected:
  void SetUp() override {
    Take(5, 1);
    // Client 2 mirrors SET 5, so every result arrives twice: to client 1 and to client 2.
    Take(6, 1, 2);
  }
  // Queues `text` with `code`, lets ECR 1 report a short message and
  // waits for the result.
  std::vector<Received> RunCommand(int code, const std::string& text) {
    Request(5, code, 1, text);
    // The inbox is cleared after the request, so only the result and its copy are counted.
    inbox.Take();  // the monitor's copy of the request
    fake->ScriptTake(1, Reply{0, "D", {}});
    // The wait is for two messages: the result to client 1 and its copy to client 2.
    EXPECT_TRUE(inbox.WaitForCount(2));
    return inbox.Take();
  }
};

TEST_F(InlineExchange, TheCommandGoesOutWithItsLetterAndTheAnswerComesBack) {
  const std::string command = "16;1;0;5;6;0;0;0;0;0;0;";
  // While the ECR works on the command, its state is "sent".
  fake->ScriptGet(Reply{0, "D", [&] { Request(5, 7, 1); }});
  inbox.Take();
  Request(5, 6, 1, command);
  // This state request comes before the ECR is taken, so the command is still queued (101).
  Request(5, 7, 1);
  fake->ScriptTake(1, Reply{0, "D", {}});
  // The nine messages are the command copy, two state exchanges of three messages each, and the
  // final "D" to both clients.
  ASSERT_TRUE(inbox.WaitForCount(9));
  EXPECT_THAT(inbox.Take(),
              ElementsAre(To(2, 5, 6, 1, 0, {}, command),                       // copy
                          To(2, 5, 7, 1, 0), To(1, 5, 7, 1, 101), To(2, 5, 7, 1, 101),
                          To(2, 5, 7, 1, 0), To(1, 5, 7, 1, 102), To(2, 5, 7, 1, 102),
                          To(1, 5, 6, 1, 0, {}, "D"), To(2, 5, 6, 1, 0, {}, "D")));
  EXPECT_EQ(ResultOf(5, 7, 1), 0);
  // Code 6 goes out as letter W followed by the unchanged text, as a single block.
  EXPECT_THAT(Sends(), ElementsAre("W" + command));
  // The answer is then read with a call recorded as "get 255 8000".
  EXPECT_TRUE(WaitForCall("get 255 8000"));
}

TEST_F(InlineExchange, EachCodeHasItsLetter) {
  const std::vector<std::pair<int, std::string>> letters = {
      {4, "R"}, {5, "P"}, {6, "W"},  {8, "T"},  {9, "I"}, {10, "C"},
      {11, "Y"}, {12, "Z"}, {13, "B"}, {17, ""}, {19, "G"}};
  // Every get answers "D", so each command completes.
  fake->SetGetDefault(Reply{0, "D", {}});
  for (const auto& [code, letter] : letters) {
    RunCommand(code, "X;");
    // Code 17 has no letter, so its text is sent as it is.
    EXPECT_EQ(Sends().back(), letter + "X;") << code;
  }
  // Each code produces exactly one send.
  EXPECT_EQ(Sends().size(), letters.size());
}

struct OutcomeCase {
  // `sendResult` is what SendBlock returns, `get` is the scripted GetBlock reply, and `result` and
  // `text2` are what both clients must receive.
  const char* name;
  int sendResult;
  Reply get;
  int result;
  std::string text2;
};

class InlineOutcomes : public InlineExchange,
                       public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(InlineOutcomes, AreReportedWithTheirResult) {
  fake->ScriptSend(Reply{GetParam().sendResult, {}, {}});
  fake->ScriptGet(GetParam().get);
  EXPECT_THAT(RunCommand(6, "CMD;"), ElementsAre(To(1, 5, 6, 1, GetParam().result, {},
                                                    GetParam().text2),
                                                 To(2, 5, 6, 1, GetParam().result, {},
                                                    GetParam().text2)));
  // Whatever the outcome, the command is dropped and the state returns to 0.
  EXPECT_EQ(srv->SetState(1, 5).PendingCmd, 0) << "the command is dropped";
  EXPECT_EQ(ResultOf(5, 7, 1), 0);
}

// An ECR text starting with E gives 13 and is passed on. A refusal (1) gives 17 and a time-out (3
// or 4) gives 10. Send failures return the command text, and get failures return an empty text.
INSTANTIATE_TEST_SUITE_P(
    Results, InlineOutcomes,
    ::testing::Values(OutcomeCase{"Answered", 0, Reply{0, "D;1;", {}}, 0, "D;1;"},
                      OutcomeCase{"EcrReportsError", 0, Reply{0, "E12;", {}}, 13, "E12;"},
                      OutcomeCase{"SendRefused", 1, Reply{}, 17, "CMD;"},
                      OutcomeCase{"SendTimedOut", 3, Reply{}, 10, "CMD;"},
                      OutcomeCase{"AnswerTimedOut", 0, Reply{3, {}, {}}, 10, ""},
                      OutcomeCase{"AnswerByteTimeOut", 0, Reply{4, {}, {}}, 10, ""},
                      OutcomeCase{"AnswerRefused", 0, Reply{1, {}, {}}, 17, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InlineExchange, AFailedSendIsNotFollowedByAWaitForTheAnswer) {
  fake->ScriptSend(Reply{1, {}, {}});
  RunCommand(6, "CMD;");
  // Two more takes show that the poll cycle holding the failed send has ended.
  ASSERT_TRUE(WaitForTwoMoreTakes(1));
  // Not a single get may follow the refused send.
  for (const std::string& call : fake->Calls()) EXPECT_NE(call.rfind("get", 0), 0u) << call;
}

TEST_F(InlineExchange, NothingQueuedSendsNothing) {
  fake->ScriptTake(1, Reply{0, "D", {}});
  // Two takes of ECR 1 with nothing queued must send nothing and answer no one.
  ASSERT_TRUE(WaitForTwoMoreTakes(1));
  EXPECT_THAT(Sends(), IsEmpty());
  EXPECT_THAT(inbox.All(), IsEmpty());
}

// A command too long for one block at 9600 baud (244 characters of data)
// is refused with "Buffer overflow" instead of reaching the line, and
// polling goes on.
TEST_F(InlineExchange, ACommandTooLongForABlockIsRefusedAndPollingGoesOn) {
  const std::string longText(244, 'A');
  // The refused text comes back unchanged with result 18, and nothing reaches the line.
  EXPECT_THAT(RunCommand(6, longText),
              ElementsAre(To(1, 5, 6, 1, 18, {}, longText), To(2, 5, 6, 1, 18, {}, longText)));
  EXPECT_THAT(Sends(), IsEmpty());
  fake->ScriptGet(Reply{0, "D", {}});
  const std::string fits(243, 'A');
  // 243 characters plus the letter make a 244-character block, which is still sent.
  EXPECT_THAT(RunCommand(6, fits),
              ElementsAre(To(1, 5, 6, 1, 0, {}, "D"), To(2, 5, 6, 1, 0, {}, "D")));
  EXPECT_THAT(Sends(), ElementsAre("W" + fits));
}

}  // namespace
}  // namespace tallyra::ecrserver::testing
