// The server with its real serial object on a pseudo-terminal, talking to
// the simulated ECR: the report command goes out as a real block and the
// ECR's answer comes back to the application; an ECR event is answered
// over the line; a line that goes dead is handled as a port failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/ReferenceCrc.h"
#include "ecrserver/ServerHarness.h"
#include "sim/TSimEcr.h"

namespace tallyra::ecrserver::testing {
namespace {

using ::testing::ElementsAre;

constexpr int kPreamble9600 = 9;

class ServerOnSimEcr : public ::testing::Test {
 protected:
  ServerOnSimEcr() {
    TEcrSrvSetup setup;
    setup.DestroyPauseMs = 0;
    srv = std::make_unique<TEcrSrv>(
        sim.PortPath(), 9600, 3, 0, 1, nullptr,
        [this](void*, ClientId client, const std::string& message) {
          inbox.Add(client, message);
          if (onMessage) onMessage(client, message);
        },
        setup);
  }
  ~ServerOnSimEcr() override { srv.reset(); }

  void Request(int set, int code, int ecr, const std::string& text2 = {}) {
    srv->ProcessApiMessage(BuildApiMessage(static_cast<std::uint8_t>(set),
                                           static_cast<std::uint8_t>(code),
                                           static_cast<std::uint8_t>(ecr), 0, {}, text2));
  }

  sim::TSimEcr sim;
  Inbox inbox;
  std::function<void(ClientId, const std::string&)> onMessage;
  std::unique_ptr<TEcrSrv> srv;
};

TEST_F(ServerOnSimEcr, AQueuedReportCommandReachesTheEcrAndItsAnswerComesBack) {
  const std::string command = "16;1;0;12;40;0;0;0;0;0;0;";
  Request(5, 1, 1);
  ASSERT_TRUE(inbox.WaitForCount(1));
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 5, 1, 1, 0, {}, "ECRSRVAPI")));

  Request(5, 6, 1, command);
  ASSERT_TRUE(inbox.WaitForCount(1));
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 5, 6, 1, 0, {}, "D")));

  const auto blocks = sim.Events(sim::TSimEventKind::Block);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].text, "W" + command);
  EXPECT_TRUE(blocks[0].crcOk);
  EXPECT_EQ(blocks[0].raw,
            std::string(kPreamble9600, '\xFF') + tallyra::testing::EcrBlock("W" + command));

  // The follow-up goes out as it is, without a letter.
  Request(5, 17, 1, "U;");
  ASSERT_TRUE(inbox.WaitForCount(1));
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 5, 17, 1, 0, {}, "D")));
  EXPECT_EQ(sim.Events(sim::TSimEventKind::Block).back().text, "U;");
  // The next cycle's free message after the accepted report arms the
  // report stream.
  EXPECT_TRUE(sim.WaitFor(sim::TSimEventKind::ReportArmed));

  // Freeing the SET and the server releases the ECR.
  Request(5, 2, 1);
  ASSERT_TRUE(inbox.WaitForCount(1));
  EXPECT_THAT(inbox.Take(), ElementsAre(To(1, 5, 2, 1, 0)));
  const int freesBefore = sim.Count(sim::TSimEventKind::Free);
  srv.reset();
  EXPECT_TRUE(sim.WaitFor(sim::TSimEventKind::Free, freesBefore + 1));
}

TEST_F(ServerOnSimEcr, ACommandTheEcrRefusesIsReportedAsAnError) {
  Request(5, 1, 1);
  Request(5, 4, 1, "NOSUCH;");
  ASSERT_TRUE(inbox.WaitForCount(2));
  EXPECT_EQ(inbox.Take().back(), To(1, 5, 4, 1, 13, {}, "E"));
  EXPECT_EQ(sim.Events(sim::TSimEventKind::Block).back().text, "RNOSUCH;");
}

TEST_F(ServerOnSimEcr, AnEcrEventIsAnsweredOverTheLine) {
  Request(1, 1, 1);
  ASSERT_TRUE(inbox.WaitForCount(1));
  inbox.Take();
  // The application answers from within its callback, on the poll thread.
  onMessage = [this](ClientId, const std::string& message) {
    const TApiMessage m = SplitApiMessage(message);
    if (m.Set == 1 && m.Code == 129) Request(1, 4, 1, "OK;");
  };
  sim.QueueEvent(sim::TSimEcr::EventText("000123", sim.ExecCounter(), "1", {"DATA"}));
  ASSERT_TRUE(inbox.WaitForCount(2));
  const auto received = inbox.Take();
  EXPECT_EQ(received[0].Msg.Code, 129);
  EXPECT_TRUE(received[0].Msg.Text2.starts_with("000123;0;DATA;"));
  EXPECT_EQ(received[1], To(1, 1, 4, 1, 0, {}, "OK;"));
  EXPECT_EQ(sim.Events(sim::TSimEventKind::Block).back().text, "OK;");
}

TEST_F(ServerOnSimEcr, ALineThatGoesDeadIsAPortFailure) {
  Request(5, 1, 1);
  ASSERT_TRUE(inbox.WaitForCount(1));
  ASSERT_TRUE(sim.WaitFor(sim::TSimEventKind::Take, 2));
  sim.HangUpNow();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (srv->EcrListCopy()[0] == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(srv->EcrListCopy()[0], 1);
  EXPECT_EQ(srv->Thread().GetEcrCount(), 0);
  EXPECT_EQ(srv->SetState(1, 5).Owner, 1);
  // The server can still be destroyed: nothing hangs.
  srv.reset();
}

}  // namespace
}  // namespace tallyra::ecrserver::testing
