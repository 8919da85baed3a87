// Opening a line through a serial device server: the name look-up, the
// connect and the RFC 2217 negotiation share one time limit and stop as
// soon as they are cancelled; the connection keeps itself alive; a server
// that turns the client away at once is told from one that ends the
// session. Against servers on 127.0.0.1 and a resolver of the test's own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Loopback.h"
#include "link/HostLookup.h"
#include "link/NetRfc2217Line.h"
#include "link/NetTcpLine.h"
#include "link/OpenLine.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A resolver that answers only when the test lets it (as a name server
// that never answers), and says how often it was asked.
class HeldResolver final {
 public:
  ~HeldResolver() { Release(); }
  HostResolver Function() {
    return [state = state_](const std::string&, std::uint16_t, std::vector<THostAddress>&) {
      std::unique_lock lock(state->mutex);
      ++state->calls;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->released; });
      return ENXIO;
    };
  }
  void Release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  int Calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
  }
  // Waits (at most 2 s) until the resolver has been asked.
  bool AwaitCall() const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, 2s, [&] { return state_->calls > 0; });
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int calls = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A listening socket on 127.0.0.1 with a free port. Full(): its queue of
// connections holds one already, so the kernel drops every further
// connect attempt (a server that never answers a connect).
class Server final {
 public:
  explicit Server(bool full = false) : fd_(testing::ListenOnLoopback(full ? 0 : 4, port_)) {
    if (full) { EXPECT_GE(filler_ = testing::ConnectToLoopback(port_), 0); }
  }
  ~Server() {
    if (peer_ >= 0) ::close(peer_);
    if (filler_ >= 0) ::close(filler_);
    ::close(fd_);
  }
  std::uint16_t Port() const { return port_; }
  TNetworkPortName Name(TNetworkLineKind kind = TNetworkLineKind::RawTcp) const { return {kind, "127.0.0.1", port_}; }
  // The accepted connection (waits at most 2 s).
  int Peer() {
    if (peer_ < 0) peer_ = testing::AcceptWithin(fd_, 2000);
    return peer_;
  }

 private:
  std::uint16_t port_ = 0;
  int fd_ = -1;
  int filler_ = -1;
  int peer_ = -1;
};

LineLimits Limits(std::chrono::milliseconds connect, std::function<bool()> cancel = {}) {
  LineLimits limits;
  limits.Connect = connect;
  limits.Negotiation = connect;
  limits.Cancel = std::move(cancel);
  return limits;
}

// Each of the waits of an opening ends with the time limit, or at once
// with ECANCELED when cancelled while it waits: the look-up of a name whose
// name server never answers, the connect to a server that never accepts,
// and the negotiation with a server that accepts but never answers.
enum class Wait { Lookup, Connect, Negotiation };

struct WaitCase {
  const char* Name;
  Wait What;
  int AtLimit;  // the open's error when the limit runs out
};

class OpeningWait : public ::testing::TestWithParam<WaitCase> {
 protected:
  std::unique_ptr<NetTcpLine> MakeLine(const LineLimits& limits) {
    const TNetworkLineKind kind = GetParam().What == Wait::Negotiation ? TNetworkLineKind::Rfc2217 : TNetworkLineKind::RawTcp;
    TNetworkPortName name = server_.Name(kind);
    if (GetParam().What == Wait::Lookup) {
      name.Host = "ecr-server.invalid";
      return std::make_unique<NetTcpLine>(name, limits, resolver_.Function());
    }
    if (kind == TNetworkLineKind::Rfc2217) return std::make_unique<NetRfc2217Line>(name, limits);
    return std::make_unique<NetTcpLine>(name, limits);
  }
  // Whether the opening is in the wait that the case is about.
  bool AwaitWaiting() {
    switch (GetParam().What) {
      case Wait::Lookup: return resolver_.AwaitCall();
      case Wait::Connect: {
        // Nothing to see at the server (the kernel drops the attempt): the
        // open has asked its cancel again while it waits.
        const auto end = Clock::now() + 2s;
        while (asked_ < 3 && Clock::now() < end) std::this_thread::sleep_for(5ms);
        return asked_ >= 3;
      }
      case Wait::Negotiation: return server_.Peer() >= 0;
    }
    return false;
  }

  HeldResolver resolver_;
  Server server_{GetParam().What == Wait::Connect};
  std::atomic<int> asked_{0};
};

TEST_P(OpeningWait, EndsWithTheOpensOwnLimit) {
  const auto line = MakeLine(Limits(150ms));
  EXPECT_EQ(line->Open(), GetParam().AtLimit);
  EXPECT_FALSE(line->IsOpen());
}

TEST_P(OpeningWait, EndsAtOnceWhenCancelledWhileWaiting) {
  std::atomic<bool> cancel{false};
  // A limit far beyond any test: only the cancel can end the wait.
  const auto line = MakeLine(Limits(10min, [this, &cancel] {
    ++asked_;
    return cancel.load();
  }));
  int result = -1;
  std::thread opener([&] { result = line->Open(); });
  ASSERT_TRUE(AwaitWaiting());
  cancel = true;
  opener.join();
  EXPECT_EQ(result, ECANCELED);
  EXPECT_FALSE(line->IsOpen());
  // The line is free again for another open.
  EXPECT_NE(MakeLine(Limits(10min, [] { return true; }))->Open(), EBUSY);
}

INSTANTIATE_TEST_SUITE_P(Waits, OpeningWait,
                         ::testing::Values(WaitCase{"NameLookup", Wait::Lookup, ETIMEDOUT},
                                           WaitCase{"Connect", Wait::Connect, ETIMEDOUT},
                                           // A server that never takes the option offers none.
                                           WaitCase{"Rfc2217Negotiation", Wait::Negotiation, EPROTONOSUPPORT}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HostLookup, AnAddressLiteralIsTakenWithoutTheResolver) {
  HeldResolver resolver;
  for (const char* host : {"127.0.0.1", "::1"}) {
    const THostLookupResult found = LookUpHost(host, 7000, Clock::now() + 10min, {}, resolver.Function());
    EXPECT_EQ(found.Error, 0) << host;
    ASSERT_EQ(found.Addresses.size(), 1u) << host;
    EXPECT_EQ(found.Addresses[0].Family, host[0] == ':' ? AF_INET6 : AF_INET);
  }
  EXPECT_EQ(resolver.Calls(), 0);
}

TEST(HostLookup, GivesTheResolversAnswerWhenItComesInTime) {
  const HostResolver answers = [](const std::string& host, std::uint16_t port, std::vector<THostAddress>& out) {
    return SystemResolver(host == "ecr-server" ? "127.0.0.1" : host, port, out);
  };
  const THostLookupResult found = LookUpHost("ecr-server", 7000, Clock::now() + 10min, {}, answers);
  EXPECT_EQ(found.Error, 0);
  ASSERT_FALSE(found.Addresses.empty());
  const auto* address = reinterpret_cast<const sockaddr_in*>(&found.Addresses[0].Address);
  EXPECT_EQ(ntohs(address->sin_port), 7000);
  EXPECT_EQ(ntohl(address->sin_addr.s_addr), INADDR_LOOPBACK);

  const HostResolver unknown = [](const std::string&, std::uint16_t, std::vector<THostAddress>&) { return ENXIO; };
  EXPECT_EQ(LookUpHost("nowhere", 7000, Clock::now() + 10min, {}, unknown).Error, ENXIO);
}

// The options of the connection's socket, found among this process's
// descriptors by the server port it is connected to.
int SocketOption(std::uint16_t serverPort, int level, int option) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int value = -1;
  while (const dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (fd <= 2 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != serverPort) continue;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, level, option, &value, &length) != 0) value = -1;
    break;
  }
  ::closedir(fds);
  return value;
}

TEST(NetworkConnection, ProbesAQuietConnectionWithKeepAliveAfterAFewSeconds) {
  Server server;
  NetTcpLine line(server.Name(), LineLimits{});
  ASSERT_EQ(line.Open(), 0);
  EXPECT_EQ(SocketOption(server.Port(), SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(SocketOption(server.Port(), IPPROTO_TCP, TCP_KEEPIDLE), 5);
  EXPECT_EQ(SocketOption(server.Port(), IPPROTO_TCP, TCP_KEEPINTVL), 2);
  EXPECT_EQ(SocketOption(server.Port(), IPPROTO_TCP, TCP_KEEPCNT), 3);
}

// ser2net lets a second client in only to write "Port already in use" and
// close: a close that soon after the connect is a refusal (EUSERS), a later
// one the end of the session (ECONNRESET). Both are a gone line.
TEST(NetworkConnection, AServerThatClosesAtOnceTurnedTheClientAway) {
  for (const auto within : {10min, 0min}) {
    SCOPED_TRACE(within.count());
    Server server;
    LineLimits limits;
    limits.TurnedAwayWithin = within;
    NetTcpLine line(server.Name(), limits);
    ASSERT_EQ(line.Open(), 0);
    const std::string busy = "Port already in use\r\n";
    ASSERT_EQ(::send(server.Peer(), busy.data(), busy.size(), MSG_NOSIGNAL), static_cast<ssize_t>(busy.size()));
    ::shutdown(server.Peer(), SHUT_RDWR);
    std::uint8_t got[64];
    long n = 0;
    std::string read;
    while ((n = line.Read(got, sizeof got, 1000)) > 0) read.append(reinterpret_cast<char*>(got), static_cast<std::size_t>(n));
    EXPECT_EQ(read, busy);
    const int expected = within.count() > 0 ? EUSERS : ECONNRESET;
    EXPECT_EQ(-n, expected);
    EXPECT_TRUE(IsLineGone(static_cast<int>(-n)));
    EXPECT_EQ(line.Read(got, sizeof got, 0), -expected);  // and stays so
  }
}

}  // namespace
}  // namespace tallyra::link
