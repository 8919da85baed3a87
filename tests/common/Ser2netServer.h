// A real serial device server for tests: ser2net, started on 127.0.0.1 on
// a free port with a generated configuration that carries one device (the
// simulated ECR's pseudo-terminal), in raw TCP or in RFC 2217 mode, and
// stopped again when the object goes. Nothing listens beyond 127.0.0.1.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/TempDir.h"

namespace tallyra::testing {

class Ser2netServer final {
 public:
  enum class Mode { RawTcp, Rfc2217 };

  /// Where the program is, or "" when it is not installed.
  static std::string Program() {
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"}) {
      if (::access(path, X_OK) == 0) return path;
    }
    return {};
  }
  static constexpr const char* kMissing =
      "ser2net is not installed (Debian package ser2net; ./scripts/setup-deps installs it)";

  /// A TCP port on 127.0.0.1 that nothing listens on right now.
  static std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      throw std::runtime_error("no free port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(a.sin_port);
  }

  /// Starts ser2net for `device` at `lineSettings` ("38400n81") and waits
  /// (at most 5 s) until it listens. Throws std::runtime_error when it
  /// does not come up.
  Ser2netServer(const std::string& device, Mode mode, const std::string& lineSettings = "38400n81")
      : mode_(mode) {
    const std::string program = Program();
    if (program.empty()) throw std::runtime_error(kMissing);
    for (int attempt = 0; attempt < 3 && pid_ < 0; ++attempt) {
      port_ = FreePort();
      const std::string config = dir_.Write("ser2net.yaml", Config(device, lineSettings));
      const std::string log = dir_.File("ser2net.log");
      pid_ = ::fork();
      if (pid_ < 0) throw std::runtime_error("fork");
      if (pid_ == 0) {
        std::FILE* out = std::freopen(log.c_str(), "a", stdout);
        if (out != nullptr) ::dup2(STDOUT_FILENO, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        // -n: stay in the foreground; -u: no UUCP lock files.
        ::execl(program.c_str(), program.c_str(), "-n", "-u", "-c", config.c_str(), "-P",
                (config + ".pid").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      if (!AwaitListening()) Stop();
    }
    if (pid_ < 0) throw std::runtime_error("ser2net did not come up: " + TempDir::Read(dir_.File("ser2net.log")));
  }
  ~Ser2netServer() { Stop(); }
  Ser2netServer(const Ser2netServer&) = delete;
  Ser2netServer& operator=(const Ser2netServer&) = delete;

  std::uint16_t Port() const { return port_; }
  /// The port name this program opens for the device.
  std::string PortName() const {
    return std::string(mode_ == Mode::Rfc2217 ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(port_);
  }

  /// Ends the server at once (SIGKILL): open connections are cut.
  void Kill() { End(SIGKILL); }
  void Stop() { End(SIGTERM); }

 private:
  std::string Config(const std::string& device, const std::string& lineSettings) const {
    const std::string accepter = std::string(mode_ == Mode::Rfc2217 ? "telnet(rfc2217)," : "") + "tcp,127.0.0.1," +
                                 std::to_string(port_);
    return "%YAML 1.1\n---\nconnection: &ecr\n    accepter: " + accepter + "\n    connector: serialdev," + device +
           "," + lineSettings + ",local\n";
  }

  // Listening shows in /proc/net/tcp (state 0A) without a connection,
  // which would make ser2net open the device.
  bool AwaitListening() {
    char port[8];
    std::snprintf(port, sizeof port, ":%04X", port_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream table("/proc/net/tcp");
      std::string line;
      while (std::getline(table, line)) {
        if (line.find(std::string("0100007F") + port + " 00000000:0000 0A") != std::string::npos) return true;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;  // ended already (the port was taken meanwhile)
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void End(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

  Mode mode_;
  TempDir dir_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace tallyra::testing
