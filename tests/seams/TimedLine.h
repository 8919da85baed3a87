// A line on the virtual clock (VirtualClock.h) for tests of the protocol's
// windows: the test scripts when the ECR's bytes reach the PC, counted
// from the moment one of the PC's writes has left the line, and the line
// delivers each at exactly that virtual moment. A read that finds nothing
// due within its time-out moves the clock on by the time-out, as a real
// read waits; one that finds bytes due moves it on to their moment. So a
// byte scripted for the last millisecond of a window is in time and one a
// millisecond later is not, however busy the machine is.
//
// The line models its own wire: a write starts leaving when the bytes
// before it have left (or at once on an idle line) and takes ten bits a
// byte at the configured speed, rounded up to whole ms.
//
// One test thread drives it; a lock guards it all the same.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/OpenLine.h"

namespace tallyra::seams {

class TimedWire final {
 public:
  /// `roundTripMs`: what the lines report as their round trip.
  explicit TimedWire(std::uint32_t roundTripMs = 0) : roundTripMs_(roundTripMs) {}

  /// `bytes` reach the PC `atMs` after the PC's write number `afterWrite`
  /// (1 for the first since the line opened) has left the line; 0 counts
  /// from the moment the line opened.
  void Deliver(int afterWrite, std::uint32_t atMs, std::string bytes);
  /// From `atMs` after write `afterWrite` on, the device is gone: reads
  /// fail with -`error`, writes with `error`.
  void FailFrom(int afterWrite, std::uint32_t atMs, int error = EIO);

  /// Each write of the PC, in order.
  std::vector<std::string> Writes() const;
  /// All writes run together.
  std::string Written() const;
  /// The virtual moment at which write `n` (1-based) has left the line.
  std::uint32_t LeftAt(int n) const;
  /// Bytes scripted for the PC that it has not read (purged ones count as read).
  std::size_t Unread() const;

  /// Opens lines on this wire, whatever the name.
  link::LineFactory Lines();

 private:
  class Line;
  struct Due {
    int afterWrite;
    std::uint32_t atMs;
    std::string bytes;
  };
  struct Failure {
    int afterWrite;
    std::uint32_t atMs;
    int error;
  };
  struct Sent {
    std::string bytes;
    std::uint32_t leftAt;
  };

  // When a scripted event happens, if its write has been made.
  bool When(int afterWrite, std::uint32_t atMs, std::uint32_t& at) const;
  bool FailedBy(std::uint32_t now, int& error) const;
  long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs);
  link::PortError Write(const std::uint8_t* data, std::size_t size);
  void PurgeInput();

  mutable std::mutex lock_;
  std::uint32_t roundTripMs_;
  std::uint32_t baud_ = 9600;
  std::uint32_t openedAt_ = 0;
  std::uint32_t wireFreeAt_ = 0;
  std::vector<Due> due_;
  std::vector<Failure> failures_;
  std::vector<Sent> sent_;
};

}  // namespace tallyra::seams
