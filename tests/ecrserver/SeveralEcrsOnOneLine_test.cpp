// The server polling three simulated ECRs on one line, the third of them
// silent: each ECR's commands, events, numbers and held answers stay its
// own, the one outstanding request serves each exchange in turn, and the
// silent ECR costs the others no more than its own take windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "ecrserver/ServerHarness.h"
#include "sim/TSimEcr.h"

namespace tallyra::ecrserver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using sim::TSimEcr;
using sim::TSimEventKind;

constexpr int kSilent = 3;

std::string Le(std::uint64_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The 13-byte record of a sale step: transaction, message number, the
// ECR's own number (field 1) and its execution counter (field 2).
std::string Record(std::int32_t trans, std::uint16_t msg, std::uint32_t ecrNumber, std::uint8_t counter) {
  return Le(static_cast<std::uint32_t>(trans), 4) + Le(msg, 4) + Le(ecrNumber, 4) + Le(counter, 1);
}

sim::TSimOptions ThreeEcrs() {
  sim::TSimOptions options;
  options.logicalNumber = 1;
  options.ecrNumber = "000101";
  options.moreEcrs = {{2, "000102", {}, {}}, {kSilent, "000103", {}, {}}};
  options.rules = {{"RA;", "ANSWER-A"}, {"RB;", "ANSWER-B"}, {"RC;", "ANSWER-C"}};
  return options;
}

class SeveralEcrsOnOneLine : public ::testing::Test {
 protected:
  SeveralEcrsOnOneLine() : sim(ThreeEcrs()) {
    sim.SetEcrSilent(kSilent, true);
    MakeServer({});
  }
  void MakeServer(const link::TPollTimings& timings) {
    srv.reset();
    TEcrSrvSetup setup;
    setup.DestroyPauseMs = 0;
    setup.PollTimings = timings;
    srv = std::make_unique<TEcrSrv>(
        sim.PortPath(), 9600, 3, 0, 1, nullptr,
        [this](void*, ClientId client, const std::string& message) { inbox.Add(client, message); }, setup);
  }
  ~SeveralEcrsOnOneLine() override { srv.reset(); }

  void Request(int set, int code, int ecr, const std::string& text2 = {}) {
    srv->ProcessApiMessage(BuildApiMessage(static_cast<std::uint8_t>(set), static_cast<std::uint8_t>(code),
                                           static_cast<std::uint8_t>(ecr), 0, {}, text2));
  }
  void Take(int set, int ecr) {
    inbox.Take();
    Request(set, 1, ecr);
    ASSERT_THAT(inbox.Take(), ElementsAre(To(1, set, 1, ecr, 0, {}, "ECRSRVAPI")));
  }
  std::vector<Received> WaitAndTake(std::size_t count) {
    EXPECT_TRUE(inbox.WaitForCount(count)) << "only " << inbox.All().size() << " messages";
    return inbox.Take();
  }

  TSimEcr sim;
  Inbox inbox;
  std::unique_ptr<TEcrSrv> srv;
};

TEST_F(SeveralEcrsOnOneLine, EachCommandReachesItsEcrAndItsAnswerComesBackWithIt) {
  for (int ecr : {1, 2, kSilent}) Take(5, ecr);
  Request(5, 4, 1, "A;");
  Request(5, 4, 2, "B;");
  Request(5, 4, kSilent, "C;");
  EXPECT_THAT(WaitAndTake(2), UnorderedElementsAre(To(1, 5, 4, 1, 0, {}, "ANSWER-A"),
                                                   To(1, 5, 4, 2, 0, {}, "ANSWER-B")));
  std::vector<std::pair<int, std::string>> blocks;
  for (const auto& e : sim.Events(TSimEventKind::Block)) blocks.emplace_back(e.number, e.text);
  EXPECT_THAT(blocks, UnorderedElementsAre(std::make_pair(1, std::string("RA;")),
                                           std::make_pair(2, std::string("RB;"))));
  EXPECT_EQ(sim.ExecCounter(1), 1);
  EXPECT_EQ(sim.ExecCounter(2), 1);
  // The silent ECR's command waits for it, queued.
  EXPECT_EQ(srv->SetState(kSilent, 5).PendingState, 101);
  EXPECT_EQ(srv->SetState(kSilent, 5).PendingText, "C;");
}

TEST_F(SeveralEcrsOnOneLine, HeldAnswersAndNumbersStayWithTheirEcr) {
  for (int ecr : {1, 2}) {
    Take(1, ecr);
    Take(13, ecr);
  }
  Take(5, kSilent);
  const std::uint16_t msg1 = srv->CurrentMsgNo(1);
  const std::uint16_t msg2 = srv->CurrentMsgNo(2);
  const std::int32_t trans1 = srv->TransNumber(1);
  const std::int32_t trans2 = srv->TransNumber(2);
  ASSERT_NE(trans1, trans2);

  // A sale step on each ECR: answered, noticed with 160, held.
  Request(13, 4, 1, "1;1;1;1;");
  Request(13, 4, 2, "2;2;2;2;");
  sim.QueueEvent(TSimEcr::EventText("000101", 0, "5"), 1);
  sim.QueueEvent(TSimEcr::EventText("000102", 0, "5"), 2);
  const std::string step1 = Record(trans1, msg1, 101, 0);
  const std::string step2 = Record(trans2, msg2, 102, 0);
  EXPECT_THAT(WaitAndTake(2), UnorderedElementsAre(To(1, 13, 160, 1, 0, step1, "1;1;1;1;"),
                                                   To(1, 13, 160, 2, 0, step2, "2;2;2;2;")));
  EXPECT_EQ(srv->SetState(1, 13).Held, 1);
  EXPECT_EQ(srv->SetState(2, 13).Held, 1);

  // ECR 2's next message settles ECR 2's step only; its event carries
  // ECR 2's next message number and transaction.
  ASSERT_EQ(sim.ExecCounter(2), 1);
  sim.QueueEvent(TSimEcr::EventText("000102", 1, "0", {"X"}), 2);
  EXPECT_THAT(WaitAndTake(2),
              ElementsAre(To(1, 13, 4, 2, 0, step2, "2;2;2;2;"),
                          To(1, 1, 128, 2, 0, {},
                             "000102;1;X;" + std::to_string(msg2 + 1) + ";" + std::to_string(trans2) + ";")));
  EXPECT_EQ(srv->SetState(1, 13).Held, 1);
  EXPECT_EQ(srv->SetState(2, 13).Held, 0);

  // ECR 1's, with a counter that did not move: its own step, not executed.
  sim.QueueEvent(TSimEcr::EventText("000101", 0, "0", {"Y"}), 1);
  EXPECT_THAT(WaitAndTake(2),
              ElementsAre(To(1, 13, 4, 1, 22, step1, "1;1;1;1;"),
                          To(1, 1, 128, 1, 0, {},
                             "000101;0;Y;" + std::to_string(msg1 + 1) + ";" + std::to_string(trans1) + ";")));
  EXPECT_EQ(srv->SetState(1, 13).Held, 0);
  EXPECT_THAT(inbox.All(), IsEmpty());
}

// The silent ECR is taken in its turn and its window passes; the others
// are taken in every round, and the round goes on after the silent ECR's
// take window instead of waiting for an answer: the server's answer waits
// are an hour here, so a round that waited for one would never reach the
// tenth round. How long the gap after the silent take is depends on how
// soon the threads run; the bench measures it against its budget
// (./scripts/bench --only windows).
TEST_F(SeveralEcrsOnOneLine, TheSilentEcrCostsOnlyItsOwnTakeWindows) {
  link::TPollTimings timings;
  timings.OnlineAnswerWaitMs = 3600000;
  timings.InlineAnswerWaitMs = 3600000;
  MakeServer(timings);
  for (int ecr : {1, 2, kSilent}) Take(5, ecr);
  ASSERT_TRUE(sim.WaitFor(TSimEventKind::Take, 30, 60000));
  std::vector<sim::TSimEvent> takes = sim.Events(TSimEventKind::Take);
  // From the first take of ECR 1 on, whole rounds 1, 2, 3.
  std::size_t first = 0;
  while (first < takes.size() && takes[first].number != 1) ++first;
  ASSERT_LT(first + 9, takes.size());
  for (std::size_t i = first; i + 1 < takes.size(); ++i) {
    const int expected = static_cast<int>((i - first) % 3) + 1;
    EXPECT_EQ(takes[i].number, expected) << "take " << i;
  }
  for (const auto& answer : sim.Events(TSimEventKind::SentBlock)) EXPECT_NE(answer.number, kSilent);
}

}  // namespace
}  // namespace tallyra::ecrserver::testing
