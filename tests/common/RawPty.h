// A pseudo-terminal whose master side a test plays by hand: the object under
// test opens SlavePath() as its serial port, the test reads the exact bytes
// it sent from the master and writes the device's answers there. A holder
// keeps the slave open in raw mode, so the line stays up between the opens
// of the object under test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyra::testing {

class RawPty final {
 public:
  using Clock = std::chrono::steady_clock;

  RawPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = ::ptsname(master_);
    holder_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(holder_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(holder_, TCSANOW, &tio);
  }
  ~RawPty() {
    HangUp();
    if (holder_ >= 0) ::close(holder_);
  }
  RawPty(const RawPty&) = delete;
  RawPty& operator=(const RawPty&) = delete;

  const std::string& SlavePath() const { return path_; }

  /// Sends bytes to the object under test.
  /// With `stop`, gives up once it is set: a device that floods the line
  /// must not hang on a full line after the object under test stopped
  /// reading.
  void Write(std::string_view bytes, const std::atomic<bool>* stop = nullptr) {
    std::size_t done = 0;
    while (master_ >= 0 && done < bytes.size() && !(stop && *stop)) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else Wait(POLLOUT, 100);
    }
  }

  /// Reads until `count` bytes have come or `timeoutMs` has passed.
  std::string Read(std::size_t count, int timeoutMs = 1000) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      if (!Wait(POLLIN, static_cast<int>(left))) continue;
      char buffer[512];
      const std::size_t want = std::min(sizeof buffer, count - got.size());
      const ssize_t n = ::read(master_, buffer, want);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  /// Everything that arrives within the next `ms` milliseconds.
  std::string ReadFor(int ms) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      if (!Wait(POLLIN, static_cast<int>(left))) continue;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  /// Closes the master: the object under test sees its device go away.
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  bool Wait(short events, int ms) {
    if (master_ < 0) return false;
    pollfd p{master_, events, 0};
    const int n = ::poll(&p, 1, ms);
    if (n > 0 && (p.revents & events) == 0) {
      // Nobody on the slave side (yet): nothing to read, try again shortly.
      ::poll(nullptr, 0, std::min(ms, 5));
      return false;
    }
    return n > 0;
  }

  int master_ = -1;
  int holder_ = -1;
  std::string path_;
};

}  // namespace tallyra::testing
