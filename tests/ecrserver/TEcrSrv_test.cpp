// The server object: creation and destruction, attaching and detaching
// ECRs, the take filter, result delivery and the port failure handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/LogCapture.h"
#include "ecrserver/ServerHarness.h"
#include "link/ECommError.h"

namespace tallyra::ecrserver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::size_t CountOf(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

class ServerObject : public ::testing::Test, public ServerHarness {};

TEST_F(ServerObject, CreationStopsTheNoiseOpensThePortAndPollsNothing) {
  ASSERT_TRUE(WaitForCall("free"));  // the loop's start
  EXPECT_THAT(fake->Calls(), ElementsAre("noise off", "open", "free"));
  EXPECT_FALSE(srv->PollingActive());
  EXPECT_EQ(srv->Thread().GetEcrCount(), 0);
  EXPECT_EQ(srv->Version, "v2.0.0.1");
  EXPECT_EQ(srv->Thread().CodeTable(), link::CodeTableByNumber(3));
}

TEST_F(ServerObject, TheFirstWorkingSetStartsPollingAndLaterOnesOnlyCount) {
  Take(5, 1);
  EXPECT_EQ(srv->Thread().GetEcrCount(), 1);
  EXPECT_TRUE(srv->PollingActive());
  EXPECT_EQ(CountOf(fake->Calls(), "noise on"), 1u);
  EXPECT_EQ(srv->EcrState(1).UseCount, 1);

  Take(1, 1);
  EXPECT_EQ(srv->EcrState(1).UseCount, 2);
  EXPECT_EQ(CountOf(fake->Calls(), "noise on"), 1u);

  Take(5, 2);
  std::array<int, 99> list{};
  srv->Thread().CopyEcrList(list);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 2);
  EXPECT_EQ(CountOf(fake->Calls(), "noise on"), 1u) << "polling was running already";
}

TEST_F(ServerObject, FreeingTheLastWorkingSetStopsPolling) {
  Take(5, 1);
  Take(1, 1);
  Take(6, 1, 2);  // a monitor SET attaches nothing
  EXPECT_EQ(srv->EcrState(1).UseCount, 2);

  EXPECT_EQ(ResultOf(1, 2, 1), 0);
  EXPECT_EQ(srv->Thread().GetEcrCount(), 1);
  EXPECT_TRUE(srv->PollingActive());

  const std::size_t before = CountOf(fake->Calls(), "noise off");
  EXPECT_EQ(ResultOf(5, 2, 1), 0);
  EXPECT_EQ(srv->Thread().GetEcrCount(), 0);
  EXPECT_FALSE(srv->PollingActive());
  EXPECT_EQ(CountOf(fake->Calls(), "noise off"), before + 1);

  // Freeing a monitor SET detaches nothing.
  EXPECT_EQ(ResultOf(6, 2, 1, {}, 2), 0);
  EXPECT_EQ(CountOf(fake->Calls(), "noise off"), before + 1);
}

TEST_F(ServerObject, DetachOfAnEcrWithoutUsersDoesNothing) {
  srv->DetachEcr(4);
  srv->DetachEcr(0);
  srv->DetachEcr(100);
  EXPECT_EQ(srv->EcrState(4).UseCount, 0);
  EXPECT_FALSE(srv->PollingActive());
}

TEST_F(ServerObject, ANewServerStartsWithAFreshTable) {
  Take(5, 1);
  Request(254, 1, 1);
  srv.reset();
  ServerHarness second;
  EXPECT_EQ(second.srv->SetState(1, 5).Owner, 0);
  EXPECT_EQ(second.srv->EcrState(1).SubscriberCount, 0);
  EXPECT_FALSE(second.srv->PollingActive());
  // Its first take starts polling again.
  second.Take(5, 1);
  EXPECT_TRUE(second.srv->PollingActive());
  EXPECT_EQ(CountOf(second.fake->Calls(), "noise on"), 1u);
}

// Take filter.

struct FilterCase {
  const char* name;
  std::string answer;
  int ownedSet;  // 0: no SET of ECR 1 owned
  bool accepted;
};

class TakeFilter : public ServerObject, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TakeFilter, AcknowledgesWhatAnOwnerWaitsFor) {
  if (GetParam().ownedSet != 0) Take(GetParam().ownedSet, 1);
  EXPECT_EQ(srv->AcceptTake(1, GetParam().answer), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TakeFilter,
    ::testing::Values(FilterCase{"SevenCharacters", "1234567", 0, true},
                      FilterCase{"EightWithoutSeparators", "12345678", 1, false},
                      FilterCase{"TwoSeparatorsOnly", "123456;1;", 1, false},
                      FilterCase{"Type1WithoutOwner", "123456;1;1;", 0, false},
                      FilterCase{"Type1WithOwner", "123456;1;1;", 1, true},
                      FilterCase{"Type1OtherSetOwned", "123456;1;1;", 9, false},
                      FilterCase{"TypeAAlways", "123456;1;A;", 0, true},
                      FilterCase{"TypeXNever", "123456;1;X;", 1, false},
                      FilterCase{"LastCharacterCounts", "123456;1;:1;", 1, true},
                      FilterCase{"EmptyTypeIsSet1", "123456;1;;", 1, true},
                      FilterCase{"Type4WithSet11", "123456;1;4;DATA;", 11, true},
                      FilterCase{"Type8WithSet9", "123456;1;8;", 9, true},
                      FilterCase{"Type5WithSet13", "123456;1;5;", 13, true},
                      FilterCase{"Type5WithoutSet13", "123456;1;5;", 5, false},
                      FilterCase{"ScanStartsAtTheSixthCharacter", ";;;;;1;2;3;", 0, false},
                      FilterCase{"ScanStartsAtTheSixthCharacterAndFindsA", ";;;;;1;2;A;", 0,
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerObject, TheFilterIsWiredToTheCommunicationObject) {
  ASSERT_TRUE(fake->OnTake);
  bool accept = true;
  fake->OnTake(*fake, 1, "123456;1;X;", accept);
  EXPECT_FALSE(accept);
  accept = true;
  fake->OnTake(*fake, 1, "OK", accept);
  EXPECT_TRUE(accept);
}

TEST_F(ServerObject, ARefusedAnswerRaisesNoEvent) {
  Take(5, 1);  // SET 1 stays free: type 1 messages are refused
  fake->ScriptTake(1, Reply{0, "123456;1;1;DATA;", {}});
  ASSERT_TRUE(WaitForTwoMoreTakes(1));
  EXPECT_THAT(inbox.All(), IsEmpty());
  EXPECT_EQ(srv->Awaiting(), std::make_pair(0, 0));
}

// Result delivery.

TEST_F(ServerObject, DeliverResultWithoutAnOutstandingRequestSendsNothing) {
  Take(5, 1);
  srv->PrepareResult(0, 6, 1, {}, "X");
  inbox.Take();
  srv->DeliverResult(0);
  EXPECT_THAT(inbox.All(), IsEmpty());
}

TEST_F(ServerObject, DeliverResultGoesToTheSetAndItsMonitorAndClearsTheCommand) {
  Take(5, 1);
  Take(6, 1, 2);
  Request(5, 6, 1, "CMD;");
  ASSERT_EQ(srv->SetState(1, 5).PendingState, 101);
  srv->PrepareResult(5, 6, 1, "t1", "t2");
  inbox.Take();
  srv->DeliverResult(13);
  EXPECT_THAT(inbox.All(), ElementsAre(To(1, 5, 6, 1, 13, "t1", "t2"), To(2, 5, 6, 1, 13, "t1", "t2")));
  EXPECT_EQ(srv->SetState(1, 5).PendingCmd, 0);
  EXPECT_EQ(srv->SetState(1, 5).PendingState, 0);
  // The request stays until the next PrepareResult.
  EXPECT_EQ(srv->WaitRes().Set, 5);
}

TEST_F(ServerObject, SendToSetReachesTheMonitorOfOddSetsOnly) {
  Take(9, 2);
  Take(10, 2, 3);
  Take(12, 2, 4);
  inbox.Take();
  srv->SendToSet(2, 9, "m9");
  srv->SendToSet(2, 12, "m12");
  srv->SendToSet(2, 11, "nobody");  // SET 11 has no owner; its monitor gets it
  const auto received = inbox.All();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].Client, 1);
  EXPECT_EQ(received[1].Client, 3);
  EXPECT_EQ(received[2].Client, 4);
  EXPECT_EQ(received[3].Client, 4);
}

// Port failure.

TEST_F(ServerObject, PortFailureKeepsACopyOfTheListEmptiesItAndClosesWithoutFree) {
  Take(5, 3);
  Take(5, 1);
  srv->OnPortFailure();
  const auto copy = srv->EcrListCopy();
  EXPECT_EQ(copy[0], 1);
  EXPECT_EQ(copy[1], 3);
  EXPECT_TRUE(std::all_of(copy.begin() + 2, copy.end(), [](int n) { return n == 0; }));
  EXPECT_EQ(srv->Thread().GetEcrCount(), 0);
  EXPECT_FALSE(fake->IsOpen());
  EXPECT_EQ(fake->Calls().back(), "close nofree");
  EXPECT_EQ(srv->SetState(1, 5).Owner, 1) << "SETs keep their owners";
  EXPECT_THAT(inbox.All(), IsEmpty());
}

// After a port failure every command that was queued or with the ECR ends
// with "Unable to open COM port!", the one with the ECR first told with
// its own texts; the exchange the failure cut short reports nothing more;
// takes and commands are refused the same way; freeing still works.
TEST_F(ServerObject, PortFailureEndsThePendingCommandsAndRefusesNewOnes) {
  Take(5, 1);
  Take(6, 1, 2);
  Take(5, 2);
  Take(13, 3);
  Request(5, 6, 1, "REPORT;");
  srv->OnInlineMessage(1, "1;");  // handed to the thread and sent
  srv->OnInlineSent(1, 0);
  Request(5, 4, 2, "R2;");
  Request(13, 5, 3, "P3;");
  inbox.Take();

  srv->OnPortFailure();
  EXPECT_EQ(fake->Calls().back(), "close nofree");
  EXPECT_TRUE(srv->PortFailed());
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 5, 6, 1, 24, {}, "REPORT;"), To(2, 5, 6, 1, 24, {}, "REPORT;"),
                                        To(1, 5, 4, 2, 24, {}, "R2;"), To(1, 13, 5, 3, 24, {}, "P3;")));
  EXPECT_EQ(ApiResultText(24), "Unable to open COM port!");

  srv->OnInlineAnswer(1, {}, 3);
  EXPECT_THAT(inbox.Take(), IsEmpty());
  EXPECT_EQ(ResultOf(5, 7, 1), 0);
  EXPECT_THAT(Ask(5, 17, 1, "U;"), ElementsAre(To(2, 5, 17, 1, 0, {}, "U;"), To(1, 5, 17, 1, 24),
                                              To(2, 5, 17, 1, 24)));
  EXPECT_THAT(Ask(1, 1, 4), ElementsAre(To(1, 1, 1, 4, 24, {}, "ECRSRVAPI")));
  EXPECT_EQ(srv->SetState(4, 1).Owner, 0);
  EXPECT_EQ(ResultOf(5, 2, 1), 0);
  EXPECT_EQ(srv->EcrListCopy()[0], 1);
  EXPECT_EQ(srv->EcrListCopy()[1], 2);
}

TEST(ServerAfterPortFailure, ANewServerOnThePortWorksAgain) {
  auto first = std::make_unique<ServerHarness>();
  first->Take(5, 1);
  first->srv->OnPortFailure();
  EXPECT_EQ(first->ResultOf(5, 1, 2), 24);
  first.reset();
  ServerHarness second;
  second.Take(5, 1);
  EXPECT_FALSE(second.srv->PortFailed());
  EXPECT_TRUE(second.WaitForCall("take 1"));
}

// One ECR at a time: freeing its SET frees the ECR on the line at once,
// which on a failed port cannot be done; the SET is freed all the same.
TEST(ServerAfterPortFailure, OneEcrModeFreesTheSetWithoutRaising) {
  tallyra::testing::LogCapture log;
  HarnessOptions options;
  options.Mode = 0;
  ServerHarness h(options);
  h.Take(5, 1);
  h.srv->OnPortFailure();
  std::optional<int> result;
  EXPECT_NO_THROW(result = h.ResultOf(5, 2, 1));
  EXPECT_EQ(result, std::optional<int>(0));
  EXPECT_EQ(h.srv->Thread().GetPtpEcr(), -1);
  EXPECT_EQ(h.srv->SetState(1, 5).Owner, 0);
}

// One ECR at a time: the ECR removed and added again before the next cycle
// was freed on the line by the removal, so the loop takes it again rather
// than keep a take that the ECR no longer honours.
TEST(OneEcrMode, AnEcrRemovedAndAddedAgainIsTakenAgain) {
  HarnessOptions options;
  options.Mode = 0;
  ServerHarness h(options);
  h.Take(5, 1);
  ASSERT_TRUE(h.WaitForCall("take 1"));
  h.fake->ScriptTake(1, Reply{0, "1;", [&h] {
                                h.Request(5, 2, 1);
                                h.Request(5, 1, 1);
                                h.fake->Note("taken again");
                              }});
  EXPECT_TRUE(h.fake->WaitFor(
      [](const std::vector<std::string>& calls) {
        const auto noted = std::find(calls.begin(), calls.end(), "taken again");
        return noted != calls.end() && std::find(noted, calls.end(), "take 1") != calls.end();
      },
      std::chrono::seconds(3)));
  EXPECT_EQ(h.srv->SetState(1, 5).Owner, 1);
}

// Creation failures: what was made is destroyed again and the error
// reaches the creator.

TEST(ServerCreation, APortThatCannotBeOpenedRaisesAndLeavesNothingRunning) {
  auto fake = std::make_shared<tallyra::testing::FakeComObject>(/*open=*/true);
  TEcrSrvSetup setup;
  setup.MakeCom = [fake] { return std::make_unique<ComProxy>(fake); };
  setup.DestroyPauseMs = 0;
  EXPECT_THROW(TEcrSrv("COM1", 9600, 3, 0, 1, nullptr, {}, setup), link::ECommError);
  // The poll thread's end closed the port with the free message.
  EXPECT_FALSE(fake->IsOpen());
  EXPECT_THAT(fake->Calls(), ElementsAre("noise off", "free", "close"));
}

TEST(ServerCreation, ACodeTableOutsideTheRangeRaises) {
  auto fake = std::make_shared<tallyra::testing::FakeComObject>();
  TEcrSrvSetup setup;
  setup.MakeCom = [fake] { return std::make_unique<ComProxy>(fake); };
  setup.DestroyPauseMs = 0;
  EXPECT_THROW(TEcrSrv("COM1", 9600, 20, 0, 1, nullptr, {}, setup), std::out_of_range);
  EXPECT_THROW(TEcrSrv("COM1", 9600, 0, 0, 1, nullptr, {}, setup), std::out_of_range);
  EXPECT_THAT(fake->Calls(), IsEmpty()) << "the port was never opened";
}

TEST(ServerCreation, AModeOtherThanZeroOrOneRaises) {
  TEcrSrvSetup setup;
  setup.MakeCom = [] { return std::make_unique<tallyra::testing::FakeComObject>(); };
  setup.DestroyPauseMs = 0;
  EXPECT_THROW(TEcrSrv("COM1", 9600, 3, 0, 2, nullptr, {}, setup), std::invalid_argument);
}

TEST(ServerCreation, ASpeedOfZeroRaises) {
  TEcrSrvSetup setup;
  setup.MakeCom = [] { return std::make_unique<tallyra::testing::FakeComObject>(); };
  setup.DestroyPauseMs = 0;
  EXPECT_THROW(TEcrSrv("COM1", 0, 3, 0, 1, nullptr, {}, setup), std::domain_error);
}

TEST(ServerCreation, ModeZeroServesOneEcrAtATime) {
  HarnessOptions options;
  options.Mode = 0;
  ServerHarness h(options);
  h.Take(5, 1);
  EXPECT_EQ(h.srv->Thread().GetPtpEcr(), 1);
  // A second ECR cannot be attached: the error reaches the caller, the SET
  // stays owned and nobody is answered.
  h.inbox.Take();
  try {
    h.Request(5, 1, 2);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "EcrSrvPTP is taken with Ecr: 1");
  }
  EXPECT_THAT(h.inbox.All(), IsEmpty());
  EXPECT_EQ(h.srv->SetState(2, 5).Owner, 1);
  EXPECT_EQ(h.srv->EcrState(2).UseCount, 0);
  // Freeing the first ECR lets the second one in.
  EXPECT_EQ(h.ResultOf(5, 2, 1), 0);
  EXPECT_EQ(h.srv->Thread().GetPtpEcr(), -1);
  EXPECT_EQ(h.ResultOf(5, 2, 2), 0);
  h.Take(5, 2);
  EXPECT_EQ(h.srv->Thread().GetPtpEcr(), 2);
}

// Destruction while the poll thread waits for the application: the wait
// runs out, nothing more reaches the application, the ECRs get the free
// message and the port is closed.
TEST(ServerDestruction, WhileThePollThreadWaitsForTheApplication) {
  tallyra::testing::LogCapture log;
  HarnessOptions options;
  options.OnlineAnswerWaitMs = 200;
  auto h = std::make_unique<ServerHarness>(options);
  h->Take(1, 1);
  h->fake->ScriptTake(1, Reply{0, "123456;1;1;DATA;", {}});
  ASSERT_TRUE(h->inbox.WaitForCount(1));
  ASSERT_EQ(h->inbox.All().back().Msg.Code, 129);
  const auto fake = h->fake;
  const std::size_t before = h->inbox.All().size();

  h->srv.reset();
  const auto calls = fake->Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "free");
  EXPECT_EQ(calls.back(), "close");
  EXPECT_FALSE(fake->IsOpen());
  EXPECT_EQ(h->inbox.All().size(), before);
  EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.rfind("send", 0) == 0; }));
  EXPECT_EQ(log.Count("No answer from application for "), 1);
}

TEST(ServerDestruction, WaitsTheFixedPauseAtItsEnd) {
  auto fake = std::make_shared<tallyra::testing::FakeComObject>();
  TEcrSrvSetup setup;
  setup.MakeCom = [fake] { return std::make_unique<ComProxy>(fake); };
  setup.DestroyPauseMs = 30;
  EXPECT_EQ(TEcrSrvSetup{}.DestroyPauseMs, 100u) << "the product's pause";
  auto srv = std::make_unique<TEcrSrv>("COM1", 9600, 3, 0, 1, nullptr, ApiCallback{}, setup);
  const auto start = std::chrono::steady_clock::now();
  srv.reset();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace tallyra::ecrserver::testing
