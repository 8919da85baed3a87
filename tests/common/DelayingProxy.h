// A network between this program and a serial device server, with a
// round trip of its own: a proxy on 127.0.0.1 that holds every byte back
// in each direction.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <utility>

#include "common/PollTake.h"
#include "common/Ser2netServer.h"
#include "link/TSimpleComObject.h"
#include "sim/TSimEcr.h"

namespace tallyra::testing {

// Forwards one connection from a port of its own to 127.0.0.1:`target`,
// each chunk `delay` later than it came.
class DelayingProxy final {
 public:
  DelayingProxy(std::uint16_t target, std::chrono::milliseconds delay) : target_(target), delay_(delay) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 1);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~DelayingProxy() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  std::uint16_t Port() const { return port_; }

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };

  void Run() {
    int client = -1;
    while (!stop_ && client < 0) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) == 1) client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(target_);
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(client);
      ::close(server);
      return;
    }
    std::deque<Pending> toServer;
    std::deque<Pending> toClient;
    bool open = true;
    while (!stop_ && open) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      ::poll(p, 2, 2);
      char buffer[4096];
      for (int i = 0; i < 2; ++i) {
        if ((p[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          open = false;
          break;
        }
        (i == 0 ? toServer : toClient).push_back({std::chrono::steady_clock::now() + delay_, std::string(buffer, std::size_t(n))});
      }
      for (auto [queue, fd] : {std::pair{&toServer, server}, std::pair{&toClient, client}}) {
        while (!queue->empty() && queue->front().due <= std::chrono::steady_clock::now()) {
          ::send(fd, queue->front().bytes.data(), queue->front().bytes.size(), MSG_NOSIGNAL);
          queue->pop_front();
        }
      }
    }
    ::close(client);
    ::close(server);
  }

  std::uint16_t target_;
  std::chrono::milliseconds delay_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

/// Takes ECR 1 of a simulated ECR at 38400 baud behind ser2net (RFC 2217)
/// and a network that holds every byte back `delay` each way, as a poll
/// loop takes it; the cycles it took (0: never), its answer in `answer`.
/// Needs ser2net (Ser2netServer::Program()).
inline int TakeBehindRoundTrip(std::chrono::milliseconds delay, std::string& answer) {
  sim::TSimOptions options;
  options.baud = 38400;
  sim::TSimEcr ecr(options);
  Ser2netServer server(ecr.SlavePath(), Ser2netServer::Mode::Rfc2217);
  DelayingProxy proxy(server.Port(), delay);
  link::TSimpleComObject com;
  com.PortName = "rfc2217://127.0.0.1:" + std::to_string(proxy.Port());
  com.SetSpeed(38400);
  com.Open();
  const int cycles = TakeInCycles(com, 1, answer);
  com.Close(false);
  return cycles;
}

}  // namespace tallyra::testing
