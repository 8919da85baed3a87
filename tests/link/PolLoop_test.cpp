// The poll loops of TPolThread and TPolPTPThread against a scripted
// communication object: the exact sequence of exchanges and events, the
// log lines, the waits for the application and the sleep/wake rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/CaseNames.h"
#include "common/FakeComObject.h"
#include "common/LogCapture.h"
#include "link/TPolPTPThread.h"
#include "link/TPolThread.h"

namespace tallyra::link {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;
using Reply = testing::FakeComObject::Reply;
using Calls = std::vector<std::string>;

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::size_t Count(const Calls& calls, const std::string& call) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// A short message (at most 7 characters) and a long one.
const std::string kShort = "12";
const std::string kLong = "123456;1;1;";

class PollLoop : public ::testing::Test {
 protected:
  ~PollLoop() override { thread.reset(); }

  template <class Thread = TPolThread>
  Thread& Make() {
    auto made = std::make_unique<Thread>(nullptr, timings);
    Thread& t = *made;
    t.Com = &com;
    Wire(t);
    thread = std::move(made);
    return t;
  }

  // Every event is noted among the calls; the hooks then act as the server.
  void Wire(TBasePolThread& t) {
    auto message = [this](const char* name, std::function<void(TBasePolThread&)>* hook) {
      return [this, name, hook](TBasePolThread& sender, std::uint8_t ecr, const std::string& text,
                                std::uint8_t result) {
        com.Note(std::string(name) + " " + std::to_string(ecr) + " [" + text + "] " +
                 std::to_string(result));
        if (*hook) (*hook)(sender);
      };
    };
    auto sent = [this](const char* name, std::function<void(TBasePolThread&)>* hook) {
      return [this, name, hook](TBasePolThread& sender, std::uint8_t ecr, std::uint8_t result) {
        com.Note(std::string(name) + " " + std::to_string(ecr) + " " + std::to_string(result));
        if (*hook) (*hook)(sender);
      };
    };
    t.OnInlineMessage = message("inline message", &onInlineMessage);
    t.OnInlineSent = sent("inline sent", &onInlineSent);
    t.OnInlineAnswer = message("inline answer", &onInlineAnswer);
    t.OnOnlineMessage = message("online message", &onOnlineMessage);
    t.OnNoAnswer = message("no answer", &onNoAnswer);
    t.OnOnlineSent = sent("online sent", &onOnlineSent);
  }

  // Runs the loop until `exchanges` exchanges are used up and the next
  // one ends it; returns the calls and events up to then.
  Calls RunExchanges(std::size_t exchanges) {
    com.FailAfter(exchanges);
    thread->Resume();
    EXPECT_TRUE(WaitUntil([&] { return thread->Finished(); }));
    EXPECT_TRUE(log.Contains("Script ended"));
    return com.Calls();
  }

  // Calls once only, on the first event that reaches the hook.
  static std::function<void(TBasePolThread&)> Once(std::function<void(TBasePolThread&)> action) {
    auto done = std::make_shared<bool>(false);
    return [done, action](TBasePolThread& t) {
      if (!*done) {
        *done = true;
        action(t);
      }
    };
  }

  testing::LogCapture log;
  testing::FakeComObject com{true};
  TPollTimings timings{10000, 8000, 1};
  std::function<void(TBasePolThread&)> onInlineMessage, onInlineSent, onInlineAnswer,
      onOnlineMessage, onNoAnswer, onOnlineSent;
  std::unique_ptr<TBasePolThread> thread;
};

// --- free messages and takes --------------------------------------------

struct TakeScenario {
  const char* name;
  bool ptp;
  std::vector<int> ecrs;
  std::vector<std::pair<int, Reply>> answering;  // take defaults
  Calls expected;  // the loop ends at the first exchange after these
};

void PrintTo(const TakeScenario& s, std::ostream* os) { *os << s.name; }

bool IsExchange(const std::string& call) {
  for (const char* kind : {"free", "take ", "send ", "get "})
    if (call.rfind(kind, 0) == 0) return true;
  return false;
}

class PollTakes : public PollLoop, public ::testing::WithParamInterface<TakeScenario> {};

TEST_P(PollTakes, FreeMessagesFallWhereTheRulesPutThem) {
  const TakeScenario& s = GetParam();
  TBasePolThread& t = s.ptp ? static_cast<TBasePolThread&>(Make<TPolPTPThread>()) : Make();
  for (int ecr : s.ecrs) t.AddEcr(ecr);
  for (const auto& [ecr, reply] : s.answering) com.SetTakeDefault(ecr, reply);
  const auto exchanges = std::count_if(s.expected.begin(), s.expected.end(), IsExchange);
  EXPECT_THAT(RunExchanges(static_cast<std::size_t>(exchanges)), ElementsAreArray(s.expected));
  EXPECT_FALSE(log.Contains("Take error"));
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, PollTakes,
    ::testing::Values(
        TakeScenario{"TwoSilentEcrs", false, {5, 3}, {},
                     {"free", "take 3", "take 5", "free", "take 3", "take 5", "free", "take 3"}},
        TakeScenario{"OneSilentEcr", false, {1}, {},
                     {"free", "take 1", "free", "take 1", "free"}},
        TakeScenario{"OneSilentEcrPtp", true, {1}, {},
                     {"free", "take 1", "free", "take 1", "free"}},
        TakeScenario{"OneAnsweringEcr", false, {1}, {{1, {kLinkOk, kShort, {}}}},
                     {"free", "take 1", "inline message 1 [12] 0", "free", "take 1",
                      "inline message 1 [12] 0", "free"}},
        TakeScenario{"AnsweringAndSilent", false, {3, 5}, {{3, {kLinkOk, kShort, {}}}},
                     {"free", "take 3", "inline message 3 [12] 0", "free", "take 5", "free",
                      "take 3", "inline message 3 [12] 0", "free", "take 5", "free"}},
        TakeScenario{"RefusedTakeIsNoSuccess", false, {1}, {{1, {kLinkRefused, kLong, {}}}},
                     {"free", "take 1", "free", "take 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TakeError {
  int result;
  const char* logged;  // nullptr: nothing logged
};

class PollTakeErrors : public PollLoop, public ::testing::WithParamInterface<TakeError> {};

TEST_P(PollTakeErrors, OnlyByteTimeOutAndBadCrcAreLogged) {
  Make().AddEcr(2);
  com.SetTakeDefault(2, {GetParam().result, "", {}});
  EXPECT_THAT(RunExchanges(3), ElementsAre("free", "take 2", "free"));
  if (GetParam().logged)
    EXPECT_TRUE(log.Contains(GetParam().logged)) << log.Text();
  else
    EXPECT_FALSE(log.Contains("Take error")) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Results, PollTakeErrors,
                         ::testing::Values(TakeError{kLinkTimeOut, nullptr},
                                           TakeError{kLinkByteTimeOut, "Take error: Byte TimeOut"},
                                           TakeError{kLinkBadCrc, "Take error: Bad CRC"},
                                           TakeError{kLinkRefused, nullptr}),
                         [](const auto& info) { return testing::CaseName(info.index, LinkResultText(info.param.result)); });

// --- InLine exchange ------------------------------------------------------

TEST_F(PollLoop, InlineRequestIsSentAndItsAnswerReported) {
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kShort, {}});
  com.ScriptGet({kLinkOk, "a", {}});  // ECR 0x61 arrives as 0xC1 with table 1
  onInlineMessage = Once([](TBasePolThread& t) { t.QueueRequest("abc\xC1"); });
  EXPECT_THAT(RunExchanges(7),
              ElementsAre("free", "take 1", "inline message 1 [12] 0", "send ABC\x61",
                          "inline sent 1 0", "get 255 8000", "inline answer 1 [\xC1] 0", "free",
                          "take 1", "inline message 1 [12] 0", "free"));
  EXPECT_FALSE(log.Contains("InLine"));
}

TEST_F(PollLoop, InlineFailuresAreLoggedAndTheAnswerStillAwaited) {
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kShort, {}});
  com.ScriptSend({kLinkNak, "", {}});
  com.ScriptGet({kLinkTimeOut, "", {}});
  onInlineMessage = Once([](TBasePolThread& t) { t.QueueRequest("X"); });
  EXPECT_THAT(RunExchanges(5),
              ElementsAre("free", "take 1", "inline message 1 [12] 0", "send X", "inline sent 1 1",
                          "get 255 8000", "inline answer 1 [] 3", "free"));
  EXPECT_TRUE(log.Contains("InLine SndErr: NAK"));
  EXPECT_TRUE(log.Contains("InLine RcvErr: TimeOut"));
}

TEST_F(PollLoop, InlineAnswerWaitIsTheConfiguredOne) {
  timings.InlineAnswerWaitMs = 1234;
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kShort, {}});
  onInlineMessage = Once([](TBasePolThread& t) { t.QueueRequest("X"); });
  EXPECT_THAT(RunExchanges(4), Contains("get 255 1234"));
}

struct ReleasePoint {
  const char* name;
  bool inMessage;  // release in OnInlineMessage (after queueing), else in OnInlineSent
  Calls expected;
};

class PollInlineRelease : public PollLoop, public ::testing::WithParamInterface<ReleasePoint> {};

TEST_P(PollInlineRelease, ReleaseEndsTheCycleAtTheNextCheck) {
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kShort, {}});
  onInlineMessage = Once([&](TBasePolThread& t) {
    t.QueueRequest("X");
    if (GetParam().inMessage) t.ReleaseCycle();
  });
  if (!GetParam().inMessage) onInlineSent = [](TBasePolThread& t) { t.ReleaseCycle(); };
  EXPECT_THAT(RunExchanges(GetParam().expected.size() - 2), ElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Points, PollInlineRelease,
    ::testing::Values(ReleasePoint{"InMessage", true,
                                   {"free", "take 1", "inline message 1 [12] 0", "free", "take 1",
                                    "inline message 1 [12] 0"}},
                      ReleasePoint{"AfterSending", false,
                                   {"free", "take 1", "inline message 1 [12] 0", "send X",
                                    "inline sent 1 0", "free"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- OnLine exchange ------------------------------------------------------

TEST_F(PollLoop, OnlineAnswerFromTheEventIsSentAtOnce) {
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kLong, {}});
  onOnlineMessage = [](TBasePolThread& t) { t.SetAnswer("ok"); };
  EXPECT_THAT(RunExchanges(4), ElementsAre("free", "take 1", "online message 1 [" + kLong + "] 0",
                                           "send OK", "online sent 1 0", "free"));
}

TEST_F(PollLoop, OnlineAnswerFromAnotherThreadEndsTheWait) {
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kLong, {}});
  com.ScriptSend({kLinkNak, "", {}});
  com.FailAfter(4);
  thread->Resume();
  ASSERT_TRUE(com.WaitForCalls(3));
  thread->SetAnswer("late");
  ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
  EXPECT_THAT(com.Calls(), ElementsAre("free", "take 1", "online message 1 [" + kLong + "] 0",
                                       "send LATE", "online sent 1 1", "free"));
  EXPECT_TRUE(log.Contains("OnLine SndErr: NAK"));
}

TEST_F(PollLoop, ReleaseDuringTheOnlineWaitSendsNothing) {
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kLong, {}});
  com.FailAfter(3);
  thread->Resume();
  ASSERT_TRUE(com.WaitForCalls(3));
  thread->ReleaseCycle();
  ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
  EXPECT_THAT(com.Calls(),
              ElementsAre("free", "take 1", "online message 1 [" + kLong + "] 0", "free"));
}

TEST_F(PollLoop, ReleaseInTheOnlineEventEndsTheCycle) {
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kLong, {}});
  onOnlineMessage = [](TBasePolThread& t) {
    t.SetAnswer("never");
    t.ReleaseCycle();
  };
  EXPECT_THAT(RunExchanges(3),
              ElementsAre("free", "take 1", "online message 1 [" + kLong + "] 0", "free"));
}

TEST_F(PollLoop, NoAnswerIsReportedAndALateAnswerNeverSent) {
  timings.OnlineAnswerWaitMs = 20;
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kLong, {}});
  onNoAnswer = Once([](TBasePolThread& t) { t.SetAnswer("late"); });
  const std::string message = "online message 1 [" + kLong + "] 0";
  EXPECT_THAT(RunExchanges(5), ElementsAre("free", "take 1", message, "no answer 1 [] 0", "free",
                                           "take 1", message, "no answer 1 [] 0", "free"));
  EXPECT_TRUE(log.Contains("No answer from application for 20 ms)"));
}

TEST_F(PollLoop, AnAnswerForAnEarlierCycleDoesNotSatisfyTheNextWait) {
  timings.OnlineAnswerWaitMs = 20;
  Make().AddEcr(1);
  com.ScriptTake(1, {kLinkOk, kShort, {}});
  com.ScriptTake(1, {kLinkOk, kLong, {}});
  // Arrives during the InLine cycle, before the OnLine exchange begins.
  onInlineMessage = [](TBasePolThread& t) { t.SetAnswer("stale"); };
  EXPECT_THAT(RunExchanges(5),
              ElementsAre("free", "take 1", "inline message 1 [12] 0", "free", "take 1",
                          "online message 1 [" + kLong + "] 0", "no answer 1 [] 0", "free"));
}

// --- exceptions, port failure, sleep and destruction ------------------------

TEST_F(PollLoop, WithoutCommunicationObjectTheLoopEndsAtOnce) {
  struct Case {
    bool ptp;
    const char* where;
  };
  for (const Case& c : {Case{false, "TPolThread.Execute"}, Case{true, "TBasePolThread.Execute"}}) {
    TBasePolThread& t = c.ptp ? static_cast<TBasePolThread&>(Make<TPolPTPThread>()) : Make();
    t.Com = nullptr;
    t.Resume();
    ASSERT_TRUE(WaitUntil([&] { return t.Finished(); }));
    EXPECT_TRUE(log.Contains(std::string("EXCEPTION in ") + c.where)) << log.Text();
    EXPECT_TRUE(log.Contains("Communication object not assigned !"));
  }
  thread.reset();
  EXPECT_TRUE(com.Calls().empty());
}

TEST_F(PollLoop, AnExceptionFromAnEventEndsTheThread) {
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kShort, {}});
  onInlineMessage = [](TBasePolThread&) { throw std::runtime_error("handler failed"); };
  thread->Resume();
  ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
  EXPECT_THAT(com.Calls(), ElementsAre("free", "take 1", "inline message 1 [12] 0"));
  EXPECT_TRUE(log.Contains("EXCEPTION in TPolThread.Execute"));
  EXPECT_TRUE(log.Contains("handler failed"));
  thread.reset();
  EXPECT_THAT(com.Calls(), ElementsAre("free", "take 1", "inline message 1 [12] 0", "free", "close"));
}

TEST_F(PollLoop, PortFailureWithTheListClearedPutsTheThreadToSleep) {
  TPolThread& t = Make();
  t.AddEcr(1);
  // What the server does on a read error: save and clear the list, close
  // the port without a free message.
  com.ScriptTake(1, {kLinkTimeOut, "", [&] {
                       t.ClearEcrList();
                       com.Close(true);
                     }});
  t.Resume();
  ASSERT_TRUE(WaitUntil([&] { return t.Sleeping(); }));
  EXPECT_FALSE(t.Finished());
  EXPECT_THAT(com.Calls(), ElementsAre("free", "take 1", "close nofree"));
  thread.reset();  // the port is closed: nothing more is sent
  EXPECT_THAT(com.Calls(), ElementsAre("free", "take 1", "close nofree"));
}

TEST_F(PollLoop, PortFailureEndsTheThreadAtItsNextUseOfThePort) {
  Make().AddEcr(1);
  com.ScriptTake(1, {kLinkTimeOut, "", [&] { com.Close(true); }});
  thread->Resume();
  ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
  EXPECT_THAT(com.Calls(), ElementsAre("free", "take 1", "close nofree"));
  EXPECT_TRUE(log.Contains("EXCEPTION in TPolThread.Execute"));
  EXPECT_TRUE(log.Contains("Port not open"));
}

TEST_F(PollLoop, AnEmptyListSleepsUntilAnEcrIsAdded) {
  TPolThread& t = Make();
  t.Resume();
  ASSERT_TRUE(WaitUntil([&] { return t.Sleeping(); }));
  EXPECT_THAT(com.Calls(), ElementsAre("free"));
  t.AddEcr(4);
  EXPECT_TRUE(com.WaitFor([](const Calls& calls) { return Count(calls, "take 4") >= 2; }));
}

// An ECR removed by the loop's own cycle and added again by another thread
// at once: every addition must be seen, wherever the loop stands.
TEST_F(PollLoop, NoAdditionIsMissed) {
  TPolThread& t = Make();
  t.AddEcr(4);
  com.SetTakeDefault(4, {kLinkTimeOut, "", [&] {
                           t.RemoveEcr(4);
                           com.Note("removed");
                         }});
  t.Resume();
  for (std::size_t round = 1; round <= 300; ++round) {
    ASSERT_TRUE(com.WaitFor([&](const Calls& calls) { return Count(calls, "removed") >= round; }))
        << "round " << round;
    t.AddEcr(4);
  }
}

TEST_F(PollLoop, DestructionWaitsForTheCycleAndReportsNothingMore) {
  timings.OnlineAnswerWaitMs = 200;
  Make().AddEcr(1);
  com.SetTakeDefault(1, {kLinkOk, kLong, {}});
  thread->Resume();
  ASSERT_TRUE(com.WaitForCalls(3));
  thread.reset();
  const Calls calls = com.Calls();
  EXPECT_THAT(calls, Not(Contains("no answer 1 [] 0")));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_THAT(Calls(calls.end() - 2, calls.end()), ElementsAre("free", "close"));
  EXPECT_EQ(Count(calls, "take 1"), 1u);
}

// --- TPolPTPThread: the ECR stays taken ------------------------------------

TEST_F(PollLoop, PtpKeepsTheEcrAndDeliversTheSameMessageAgain) {
  TPolPTPThread& t = Make<TPolPTPThread>();
  t.AddEcr(5);
  com.SetTakeDefault(5, {kLinkOk, "a", {}});  // arrives as 0xC1, converted once only
  t.Resume();
  ASSERT_TRUE(com.WaitForCalls(6));
  thread.reset();
  const Calls calls = com.Calls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_THAT(Calls(calls.begin(), calls.begin() + 2), ElementsAre("free", "take 5"));
  for (std::size_t i = 2; i + 2 < calls.size(); ++i)
    EXPECT_EQ(calls[i], "inline message 5 [\xC1] 0") << i;
  EXPECT_THAT(Calls(calls.end() - 2, calls.end()), ElementsAre("free", "close"));
}

TEST_F(PollLoop, PtpRemovalFreesTheEcrAndTheLoopSleeps) {
  TPolPTPThread& t = Make<TPolPTPThread>();
  t.AddEcr(5);
  com.SetTakeDefault(5, {kLinkOk, kShort, {}});
  int seen = 0;
  onInlineMessage = [&](TBasePolThread& sender) {
    if (++seen == 2) sender.RemoveEcr(5);
  };
  t.Resume();
  ASSERT_TRUE(WaitUntil([&] { return t.Sleeping(); }));
  EXPECT_THAT(com.Calls(), ElementsAre("free", "take 5", "inline message 5 [12] 0",
                                       "inline message 5 [12] 0", "free", "free"));
}

TEST_F(PollLoop, PtpEcrReplacedBetweenCyclesIsTakenAfresh) {
  TPolPTPThread& t = Make<TPolPTPThread>();
  t.AddEcr(5);
  com.SetTakeDefault(5, {kLinkOk, kShort, {}});
  com.SetTakeDefault(6, {kLinkOk, "6", {}});
  onInlineMessage = Once([](TBasePolThread& sender) {
    sender.RemoveEcr(5);
    sender.AddEcr(6);
  });
  t.Resume();
  ASSERT_TRUE(com.WaitForCalls(7));
  thread.reset();
  const Calls calls = com.Calls();
  EXPECT_THAT(Calls(calls.begin(), calls.begin() + 7),
              ElementsAre("free", "take 5", "inline message 5 [12] 0", "free", "free", "take 6",
                          "inline message 6 [6] 0"));
}

}  // namespace
}  // namespace tallyra::link
