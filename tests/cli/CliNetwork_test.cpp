// tallyra-cli on lines through serial device servers when something goes
// wrong or is not what it seems: raw TCP, whose speed is the server's;
// servers that are busy, refuse the speed or offer no serial port
// control; malformed names; Ctrl-C while a connection is being made.
// Against ser2net where a real server matters (skipped, with the reason,
// where it is missing) and scripted servers on 127.0.0.1 elsewhere.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliProcess.h"
#include "cli/ProgramCopy.h"
#include "common/Loopback.h"
#include "common/Ser2netServer.h"
#include "common/TempDir.h"
#include "sim/TSimEcr.h"

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::CliProcess;
using testing::Ser2netServer;
using testing::TempDir;
using Mode = Ser2netServer::Mode;

using testing::Contains;
using testing::kExitOk;
using testing::kExitFailure;
using testing::kExitUsage;
using testing::kExitInterrupted;
using Result = testing::CliResult;



// A TCP server on 127.0.0.1 run by the test: it accepts one client and
// plays `script` with it on a thread of its own.
class ScriptedServer final {
 public:
  using Script = std::function<void(int peer)>;

  explicit ScriptedServer(Script script = {}) : fd_(testing::ListenOnLoopback(4, port_)) {
    thread_ = std::thread([this, script = std::move(script)] {
      while (!stop_) {
        if ((peer_ = testing::AcceptWithin(fd_, 50)) < 0) continue;
        accepted_ = true;
        if (script) script(peer_);
        break;
      }
    });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  std::string Name(const char* scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }
  // Waits (at most 5 s) until the client's connection is accepted.
  bool AwaitClient() const {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!accepted_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    return accepted_;
  }

 private:
  std::uint16_t port_ = 0;
  int fd_ = -1;
  int peer_ = -1;
  std::atomic<bool> accepted_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Telnet and COM port control bytes.
const std::string IAC = "\xFF"s;
const std::string SB = IAC + "\xFA\x2C"s;
const std::string SE = IAC + "\xF0"s;

// Reads what the client sends until `until` has come (or 5 s passed).
std::string ReceiveUntil(int peer, const std::string& until, std::string& received) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (received.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{peer, POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    char buffer[512];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

void Send(int peer, const std::string& bytes) { ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

class CliNetwork : public ::testing::Test {
 protected:
  // The program runs from a folder of its own, so that the settings beside
  // it are the test's.
  static void SetUpTestSuite() {
    programDir_ = std::make_unique<TempDir>();
    std::error_code linked;
    fs::create_hard_link(TALLYRA_CLI_PATH, programDir_->Path() / "tallyra-cli", linked);
    if (linked) fs::copy_file(TALLYRA_CLI_PATH, programDir_->Path() / "tallyra-cli");
  }
  static void TearDownTestSuite() { programDir_.reset(); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(Settings(), ignored);
  }
  static std::string Settings() { return programDir_->File("tallyra.ini"); }
  static void WriteSettings(const std::string& port, int speed) {
    programDir_->Write("tallyra.ini", "[Settings]\r\nCOM=" + port + "\r\nSpeed=" + std::to_string(speed) + "\r\nCheckSum=4\r\n");
  }

  std::unique_ptr<CliProcess> Start(const std::vector<std::string>& args) {
    return std::make_unique<CliProcess>(programDir_->File("tallyra-cli"), args, work_.Path().string());
  }
  Result Run(const std::vector<std::string>& args) {
    auto process = Start(args);
    const int status = process->Wait();
    return {status, process->Out(), process->Err()};
  }
  Result ReadFrom(const std::string& port, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"read", "--port", port, "--checksum", "4", "--z", "1", "10", "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args);
  }

  static std::unique_ptr<TempDir> programDir_;
  TempDir work_;
};

std::unique_ptr<TempDir> CliNetwork::programDir_;

// Whether ser2net turns a client away now (tries for at most 5 s).
bool TurnedAway(std::uint16_t port) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    const int probe = testing::ConnectToLoopback(port);
    std::string received;
    ReceiveUntil(probe, "Port already in use", received);
    ::close(probe);
    if (Contains(received, "Port already in use")) return true;
  }
  return false;
}

class CliNetworkSer2net : public CliNetwork {
 protected:
  void SetUp() override {
    if (Ser2netServer::Program().empty()) GTEST_SKIP() << Ser2netServer::kMissing;
  }
};

// An ECR behind a raw TCP line answers at any speed this program assumes
// that leaves its answer enough time, so a speed found that way would say
// nothing: detect names the port only and leaves the speed to the server,
// and --save keeps the Speed of the settings. The ECR answers 30 ms late
// and the line runs at its own pace, as a real one.
TEST_F(CliNetworkSer2net, DetectOverRawTcpNamesThePortAndLeavesTheSpeedToTheServer) {
  for (const int speed : {1200, 9600, 38400}) {
    SCOPED_TRACE(speed);
    sim::TSimOptions options;
    options.baud = static_cast<std::uint32_t>(speed);
    options.paceLine = true;
    options.answerDelayMs = 30;
    sim::TSimEcr ecr(options);
    Ser2netServer server(ecr.SlavePath(), Mode::RawTcp, std::to_string(speed) + "n81");
    WriteSettings("COM1", 19200);

    // Whether an answer comes inside a take's window depends on how soon
    // the threads run; on a busy machine a scan may find nothing, and the
    // technician runs it again. Whatever a scan finds, it never names a
    // speed, and none is ever saved.
    Result r;
    for (int attempt = 0; attempt < 3; ++attempt) {
      r = Run({"detect", "--port", server.PortName(), "--save"});
      EXPECT_TRUE(r.Status == kExitOk || r.Status == kExitFailure) << r.Err;
      EXPECT_TRUE(Contains(TempDir::Read(Settings()), "Speed=19200"));
      if (r.Status == kExitOk) break;
      EXPECT_EQ(r.Out, "");
    }
    EXPECT_EQ(r.Status, kExitOk) << r.Err;
    EXPECT_EQ(r.Out, server.PortName() + "\n");
    EXPECT_TRUE(Contains(r.Err, "Over " + server.PortName() + " the line's speed is set on the server: Tallyra cannot "
                                "tell it.")) << r.Err;
    const std::string settings = TempDir::Read(Settings());
    EXPECT_TRUE(Contains(settings, "COM=" + server.PortName())) << settings;
    EXPECT_TRUE(Contains(settings, "Speed=19200")) << settings;
  }
}

// The read that follows with the server's speed gets the report; with
// another it gets no answer, and the message says where the speed is set.
TEST_F(CliNetworkSer2net, AReadOverRawTcpNeedsTheServersSpeedAndSaysSo) {
  sim::TSimOptions options;
  options.baud = 1200;
  options.paceLine = true;
  options.answerDelayMs = 30;
  options.checkSumSize = 4;
  sim::TSimEcr ecr(options);
  Ser2netServer server(ecr.SlavePath(), Mode::RawTcp, "1200n81");

  const Result matching = ReadFrom(server.PortName(), {"--speed", "1200"});
  EXPECT_EQ(matching.Status, kExitOk) << matching.Err;

  const Result wrong = ReadFrom(server.PortName(), {"--speed", "38400"});
  EXPECT_EQ(wrong.Status, kExitFailure);
  EXPECT_EQ(wrong.Err, "No response from the ECR!\nOver " + server.PortName() +
                           " the line's speed is set on the server: check that 38400 baud matches the server's line "
                           "(--speed, or Speed in the settings).\n");
}

// ser2net serves one client at a time: to a second it says "Port already
// in use" and closes. read and detect say that the server turned them
// away, whichever kind of line.
TEST_F(CliNetworkSer2net, AServerBusyWithAnotherClientIsNamed) {
  sim::TSimEcr ecr(sim::TSimOptions{});
  for (const Mode mode : {Mode::RawTcp, Mode::Rfc2217}) {
    Ser2netServer server(ecr.SlavePath(), mode);
    SCOPED_TRACE(server.PortName());
    const int first = testing::ConnectToLoopback(server.Port());
    ASSERT_GE(first, 0);
    ASSERT_TRUE(TurnedAway(server.Port()));  // ser2net has taken the first client

    const std::string turnedAway = "The server " + server.PortName() +
                                   " turned this program away at once: another client is using its line, or it lets "
                                   "only one client in at a time.";
    const Result read = ReadFrom(server.PortName());
    EXPECT_EQ(read.Status, kExitFailure);
    EXPECT_TRUE(Contains(read.Err, turnedAway)) << read.Err;
    const Result detect = Run({"detect", "--port", server.PortName()});
    EXPECT_EQ(detect.Status, kExitFailure);
    EXPECT_TRUE(Contains(detect.Err, turnedAway)) << detect.Err;
    ::close(first);
  }
}

// A server that takes the COM port option and then answers each setting
// as `confirmedSpeed` has it (ser2net echoes what it set).
ScriptedServer::Script ComPortServer(std::uint32_t confirmedSpeed) {
  return [confirmedSpeed](int peer) {
    Send(peer, IAC + "\xFD\x2C"s + IAC + "\xFB\x00"s + IAC + "\xFD\x00"s);
    std::string received;
    ReceiveUntil(peer, SB + "\x04"s, received);
    const std::string speed{static_cast<char>(confirmedSpeed >> 24), static_cast<char>(confirmedSpeed >> 16),
                            static_cast<char>(confirmedSpeed >> 8), static_cast<char>(confirmedSpeed)};
    Send(peer, SB + "\x65"s + speed + SE + SB + "\x66\x08"s + SE + SB + "\x67\x01"s + SE + SB + "\x68\x01"s + SE);
    ReceiveUntil(peer, "never", received);
  };
}

struct RefusalCase {
  const char* Name;
  std::function<ScriptedServer::Script()> Server;
  const char* Message;  // NAME stands for the port's name, TCP for it as tcp://
};

class CliNetworkRefusals : public CliNetwork, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliNetworkRefusals, SayWhatTheServerDidNotDo) {
  ScriptedServer server(GetParam().Server());
  const std::string name = server.Name("rfc2217");
  std::string expected = GetParam().Message;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"NAME", name}, {"TCP", server.Name("tcp")}}) {
    for (std::size_t at; (at = expected.find(from)) != std::string::npos;) expected.replace(at, from.size(), to);
  }
  const Result r = ReadFrom(name, {"--speed", "38400"});
  EXPECT_EQ(r.Status, kExitFailure);
  EXPECT_TRUE(Contains(r.Err, expected)) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, CliNetworkRefusals,
    ::testing::Values(
        RefusalCase{"SpeedNotAccepted", [] { return ComPortServer(9600); },
                    "Unable to configure serial port! NAME\nThe server NAME did not accept 38400 baud.\n"},
        RefusalCase{"NoSerialPortControl",
                    [] {
                      return ScriptedServer::Script([](int peer) {
                        Send(peer, IAC + "\xFE\x2C"s);  // DONT COM-PORT
                        std::string received;
                        ReceiveUntil(peer, "never", received);
                      });
                    },
                    "The server NAME does not offer serial port control (RFC 2217). If it passes the line's bytes "
                    "as they are, use TCP and set the speed on the server.\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliNetwork, MalformedNetworkNamesAreRefusedBeforeAnythingIsOpened) {
  const Result given = ReadFrom("tcp://user@ecr-server:7000");
  EXPECT_EQ(given.Status, kExitUsage);
  EXPECT_TRUE(Contains(given.Err, "tcp://user@ecr-server:7000")) << given.Err;

  WriteSettings("tcp://user@ecr-server:7000", 9600);
  const Result fromSettings = Run({"read", "--z", "1", "10"});
  EXPECT_EQ(fromSettings.Status, kExitUsage);
  EXPECT_EQ(fromSettings.Err, "tcp://user@ecr-server:7000 is not a network port name: use tcp://HOST:PORT or "
                              "rfc2217://HOST:PORT (HOST a name, an IPv4 address or an IPv6 address in brackets, "
                              "PORT 1 to 65535). (COM in " + Settings() + ")\n");
}

// Ctrl-C while the server has accepted but not answered the serial port
// control offer: the wait ends at once, as interrupted (not after the
// 5 s limit, as failed).
TEST_F(CliNetwork, CtrlCWhileTheServerDoesNotAnswerEndsTheCommandAsInterrupted) {
  for (const char* command : {"read", "detect"}) {
    SCOPED_TRACE(command);
    ScriptedServer server;
    std::vector<std::string> args{command, "--port", server.Name("rfc2217")};
    if (std::string(command) == "read") args.insert(args.end(), {"--z", "1", "10"});
    auto process = Start(args);
    ASSERT_TRUE(server.AwaitClient());
    process->Signal(SIGINT);
    EXPECT_EQ(process->Wait(), kExitInterrupted) << process->Err();
    // Cut short, not failed: no message of the port.
    EXPECT_FALSE(Contains(process->Err(), "Unable to")) << process->Err();
  }
}

}  // namespace
}  // namespace tallyra
