// The PC's end of a simulated line for the simulator's own tests: plain
// POSIX reads and writes on the pseudo-terminal slave, in raw mode.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "sim/UniqueFd.h"

namespace tallyra::sim::testing {

class SlaveSide final {
 public:
  explicit SlaveSide(const std::string& path) { Open(path); }

  bool Open(const std::string& path) {
    fd_ = UniqueFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_.Valid()) return false;
    termios tio{};
    ::tcgetattr(fd_.Get(), &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_.Get(), TCSANOW, &tio);
    return true;
  }
  void Close() { fd_.Reset(); }
  bool IsOpen() const { return fd_.Valid(); }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.Get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  /// Reads until `count` bytes have come or `timeoutMs` has passed.
  std::string Read(std::size_t count, int timeoutMs) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
      const int left = Left(deadline);
      if (left < 0 || !WaitReadable(left)) break;
      char buffer[256];
      const std::size_t want = std::min(sizeof buffer, count - got.size());
      const ssize_t n = ::read(fd_.Get(), buffer, want);
      if (n <= 0) {
        if (n < 0 && errno == EAGAIN) continue;
        dead_ = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  /// Everything that arrives within `ms`.
  std::string ReadFor(int ms) { return Read(1 << 20, ms); }

  /// One block as an ECR sends it, with whatever comes before its LF:
  /// reads up to the CR after the LF and the two check bytes that follow.
  std::string ReadBlock(int timeoutMs = 1000) {
    std::string got;
    bool inBlock = false;
    int tail = -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (tail != 0) {
      const int left = Left(deadline);
      if (left < 0) break;
      const std::string byte = Read(1, left);
      if (byte.empty()) break;
      got += byte;
      if (tail > 0) {
        --tail;
      } else if (byte[0] == '\x0A') {
        inBlock = true;
      } else if (inBlock && byte[0] == '\x0D') {
        tail = 2;
      }
    }
    return got;
  }

  /// True once the line is dead: the master side has been closed.
  bool LineDead(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!dead_ && Left(deadline) >= 0) {
      pollfd p{fd_.Get(), POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        if (p.revents & (POLLHUP | POLLERR)) return true;
        char c;
        const ssize_t n = ::read(fd_.Get(), &c, 1);
        if (n == 0 || (n < 0 && errno != EAGAIN)) dead_ = true;
      }
    }
    return dead_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static int Left(Clock::time_point deadline) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
  }
  bool WaitReadable(int ms) {
    pollfd p{fd_.Get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, ms);
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
      dead_ = true;
      return false;
    }
    return ready > 0;
  }

  UniqueFd fd_;
  bool dead_ = false;
};

}  // namespace tallyra::sim::testing
