// A serial device server with COM port control (RFC 2217) on 127.0.0.1,
// scripted for the tests: which speeds it confirms, at which speed the ECR
// behind it answers, or what it sends instead of a proper dialogue.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "common/Loopback.h"
#include "common/ReferenceCrc.h"

namespace tallyra::testing {

enum class SpeedAnswer { Confirm, Other, Silent };

// A serial device server on 127.0.0.1, one client at a time, that takes
// the COM port option and binary transmission, answers each speed as its
// table says (a speed not in the table is confirmed), confirms the other
// settings, and behind which ECR 1 answers a take at `ecrSpeed` only.
// Made with a `greeting`, it sends that instead of taking the option, as
// far as the client takes it, and hangs up.
class FakeComPortServer final {
 public:
  FakeComPortServer(std::map<std::uint32_t, SpeedAnswer> speeds, std::uint32_t ecrSpeed, std::string greeting = {})
      : speeds_(std::move(speeds)), ecrSpeed_(ecrSpeed), greeting_(std::move(greeting)) {
    std::uint16_t port = 0;
    fd_ = testing::ListenOnLoopback(4, port);
    name_ = "rfc2217://127.0.0.1:" + std::to_string(port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeComPortServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  const std::string& Name() const { return name_; }
  int Connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      ++connections_;
      Talk(peer);
      ::close(peer);
    }
  }

  static void Send(int peer, const std::string& bytes) { ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

  void Talk(int peer) {
    if (!greeting_.empty()) {
      Send(peer, greeting_);
      return;
    }
    Send(peer, std::string("\xFF\xFD\x2C\xFF\xFB\x00\xFF\xFD\x00", 9));  // DO COM-PORT, WILL BINARY, DO BINARY
    std::uint32_t speed = 0;
    std::string heard;
    while (!stop_) {
      pollfd p{peer, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      char buffer[512];
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) return;  // the client has gone
      heard.append(buffer, static_cast<std::size_t>(n));
      for (;;) {
        const std::size_t sb = heard.find("\xFF\xFA\x2C");
        const std::size_t se = sb == std::string::npos ? sb : heard.find("\xFF\xF0", sb);
        if (se == std::string::npos) break;
        const std::string body = heard.substr(sb + 3, se - sb - 3);  // command and value
        heard.erase(0, se + 2);
        if (body.empty()) continue;
        std::string value = body.substr(1);
        if (body[0] == 1 && value.size() == 4) {
          const std::uint32_t asked = static_cast<std::uint8_t>(value[0]) << 24 |
                                      static_cast<std::uint8_t>(value[1]) << 16 |
                                      static_cast<std::uint8_t>(value[2]) << 8 | static_cast<std::uint8_t>(value[3]);
          const auto rule = speeds_.find(asked);
          const SpeedAnswer answer = rule == speeds_.end() ? SpeedAnswer::Confirm : rule->second;
          if (answer == SpeedAnswer::Silent) continue;
          speed = answer == SpeedAnswer::Confirm ? asked : 115200;
          if (answer == SpeedAnswer::Other) value = std::string("\x00\x01\xC2\x00", 4);  // 115200
        }
        Send(peer, "\xFF\xFA\x2C" + std::string(1, static_cast<char>(body[0] + 100)) + value + "\xFF\xF0");
      }
      if (const std::size_t take = heard.find("\x11\x11\x30\x31"); take != std::string::npos) {
        heard.erase(0, take + 4);
        if (speed != ecrSpeed_) continue;
        std::string block;
        for (const char c : EcrBlock("000001;")) {
          block += c;
          if (c == '\xFF') block += c;  // Telnet doubles 0xFF
        }
        Send(peer, block);
      }
    }
  }

  std::map<std::uint32_t, SpeedAnswer> speeds_;
  std::uint32_t ecrSpeed_;
  std::string greeting_;
  int fd_ = -1;
  std::string name_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace tallyra::testing
