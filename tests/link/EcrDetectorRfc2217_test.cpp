// Finding an ECR behind a serial device server with COM port control
// (RFC 2217) that does not take every speed: the speeds it refuses are
// skipped and reported, and the others are still tried.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/LoopbackListen.h"
#include "common/ReferenceCrc.h"
#include "link/EcrDetector.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

enum class SpeedAnswer { Confirm, Other, Silent };

// A serial device server on 127.0.0.1, one client at a time, that takes
// the COM port option and binary transmission, answers each speed as its
// table says (a speed not in the table is confirmed), confirms the other
// settings, and behind which ECR 1 answers a take at `ecrSpeed` only.
class FakeComPortServer final {
 public:
  FakeComPortServer(std::map<std::uint32_t, SpeedAnswer> speeds, std::uint32_t ecrSpeed)
      : speeds_(std::move(speeds)), ecrSpeed_(ecrSpeed) {
    std::uint16_t port = 0;
    fd_ = testing::ListenOnLoopback(port);
    if (fd_ < 0) ADD_FAILURE() << "cannot listen on 127.0.0.1";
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
    Send(peer, "\xFF\xFD\x2C\xFF\xFB\x00\xFF\xFD\x00"s);  // DO COM-PORT, WILL BINARY, DO BINARY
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
        const std::size_t sb = heard.find("\xFF\xFA\x2C"s);
        const std::size_t se = sb == std::string::npos ? sb : heard.find("\xFF\xF0"s, sb);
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
          if (answer == SpeedAnswer::Other) value = "\x00\x01\xC2\x00"s;  // 115200
        }
        Send(peer, "\xFF\xFA\x2C"s + static_cast<char>(body[0] + 100) + value + "\xFF\xF0"s);
      }
      if (const std::size_t take = heard.find("\x11\x11\x30\x31"s); take != std::string::npos) {
        heard.erase(0, take + 4);
        if (speed != ecrSpeed_) continue;
        std::string block;
        for (const char c : testing::EcrBlock("000001;")) {
          block += c;
          if (c == '\xFF') block += c;  // Telnet doubles 0xFF
        }
        Send(peer, block);
      }
    }
  }

  std::map<std::uint32_t, SpeedAnswer> speeds_;
  std::uint32_t ecrSpeed_;
  int fd_ = -1;
  std::string name_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

std::vector<std::int32_t> Speeds(const std::vector<TSpeedTrouble>& refused) {
  std::vector<std::int32_t> speeds;
  for (const TSpeedTrouble& r : refused) speeds.push_back(r.Speed);
  return speeds;
}

TEST(EcrDetectorRfc2217, ASpeedTheServerDoesNotConfirmIsSkippedAndTheRestTried) {
  const struct {
    const char* name;
    SpeedAnswer answer;
  } cases[] = {
      {"confirmed as another speed", SpeedAnswer::Other},
      {"not answered", SpeedAnswer::Silent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComPortServer server({{38400, c.answer}}, 19200);
    LineLimits limits;
    limits.Negotiation = 1s;  // what the silent server makes the line wait
    TEcrDetector detector;
    detector.Lines = RealLines(limits);
    std::vector<std::int32_t> tried;
    std::vector<std::int32_t> told;
    detector.OnProgress = [&](const std::string&, std::int32_t speed) { tried.push_back(speed); };
    detector.OnSpeedRefused = [&](const TSpeedTrouble& refused) { told.push_back(refused.Speed); };
    const TDetectResult result = detector.Scan({server.Name()});
    ASSERT_EQ(result.Found.size(), 1u);
    EXPECT_EQ(result.Found[0].Port, server.Name());
    EXPECT_EQ(result.Found[0].Speed, 19200);
    EXPECT_EQ(tried, (std::vector<std::int32_t>{38400, 19200}));
    EXPECT_EQ(told, std::vector<std::int32_t>{38400});
    ASSERT_EQ(result.RefusedSpeeds.size(), 1u);
    EXPECT_EQ(result.RefusedSpeeds[0].Port, server.Name());
    EXPECT_NE(result.RefusedSpeeds[0].Message.find(server.Name()), std::string::npos);
    EXPECT_TRUE(result.Unusable.empty());
    // The refusal closed the line; 19200 came on a new connection.
    EXPECT_EQ(server.Connections(), 2);
  }
}

TEST(EcrDetectorRfc2217, AServerThatConfirmsNoSpeedIsReportedUnusable) {
  std::map<std::uint32_t, SpeedAnswer> refuseAll;
  for (const std::int32_t speed : TEcrDetector::SpeedOrder()) refuseAll[static_cast<std::uint32_t>(speed)] = SpeedAnswer::Other;
  FakeComPortServer server(refuseAll, 19200);
  TEcrDetector detector;
  const TDetectResult result = detector.Scan({server.Name()});
  EXPECT_TRUE(result.Found.empty());
  EXPECT_EQ(Speeds(result.RefusedSpeeds), TEcrDetector::SpeedOrder());
  ASSERT_EQ(result.Unusable.size(), 1u);
  EXPECT_EQ(result.Unusable[0].Port, server.Name());
  EXPECT_EQ(result.Unusable[0].Message, result.RefusedSpeeds.back().Message);
}

}  // namespace
}  // namespace tallyra::link
