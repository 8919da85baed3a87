// A report session whose serial device server goes during the session:
// the session ends at once, as a silent ECR's does at its time limit, but
// says what the server did instead of "No response from the ECR!".
// Against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "SessionOnPort.h"
#include "common/Loopback.h"
#include "link/OpenLine.h"

namespace tallyra::report {
namespace {

using namespace std::chrono_literals;

// A raw TCP server on 127.0.0.1 that accepts one client, waits for the
// first take (two DC1 bytes), sends `farewell` and closes.
class ClosingServer final {
 public:
  explicit ClosingServer(std::string farewell) : farewell_(std::move(farewell)) {
    std::uint16_t port = 0;
    fd_ = testing::ListenOnLoopback(1, port);
    name_ = "tcp://127.0.0.1:" + std::to_string(port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ClosingServer() {
    thread_.join();
    ::close(fd_);
  }
  const std::string& Name() const { return name_; }

 private:
  void Serve() {
    const int peer = testing::AcceptWithin(fd_, 5000);
    if (peer < 0) return;
    std::string received;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (received.find("\x11\x11") == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd q{peer, POLLIN, 0};
      if (::poll(&q, 1, 50) != 1) continue;
      char buffer[256];
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    ::send(peer, farewell_.data(), farewell_.size(), MSG_NOSIGNAL);
    ::shutdown(peer, SHUT_RDWR);
    ::close(peer);
  }

  std::string farewell_;
  std::string name_;
  int fd_ = -1;
  std::thread thread_;
};

struct GoneCase {
  const char* Name;
  std::chrono::milliseconds TurnedAwayWithin;
  std::string Farewell;
  std::string Said;  // after "The server NAME "
};

class ServerGoneInSession : public ::testing::TestWithParam<GoneCase> {};

TEST_P(ServerGoneInSession, EndsTheSessionWithWhatTheServerDid) {
  const GoneCase& c = GetParam();
  ClosingServer server(c.Farewell);
  TReportSessionSetup setup;
  // Far beyond the run's bound: the session ends when the server goes,
  // not when the ECR's time to answer has run out.
  setup.AnswerTimeLimit = std::chrono::hours(1);
  setup.ServerPause = 5ms;
  setup.TimeOutPause = 5ms;
  link::LineLimits limits;
  limits.TurnedAwayWithin = c.TurnedAwayWithin;
  setup.Server.Lines = link::RealLines(limits);
  const TReportMessages messages;

  const TSessionRun run = testing::RunZReportSession(server.Name(), 9600, messages, setup, 60s);

  EXPECT_EQ(run.How, TSessionRunEnd::Finished);
  EXPECT_EQ(run.End, TReportSessionEnd::NoResponse);
  EXPECT_EQ(run.Message, "The server " + server.Name() + " " + c.Said);
  // The port is free again.
  EXPECT_NE(link::OpenLine(server.Name()).Error, EBUSY);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerGoneInSession,
    ::testing::Values(GoneCase{"ClosedTheConnection", 0ms, "", "closed the connection."},
                      // ser2net's answer to a second client.
                      GoneCase{"TurnedThisProgramAway", 10000ms, "Port already in use\r\n",
                               "turned this program away at once: another client is using its line, or it lets "
                               "only one client in at a time."}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tallyra::report
