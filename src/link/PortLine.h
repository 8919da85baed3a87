// The line of a port, whatever carries it. Open picks the line from the
// port's path: a network port name ("tcp://HOST:PORT",
// "rfc2217://HOST:PORT") gives a line through a serial device server,
// anything else the local serial port. The other operations are those of
// SerialPort and go to the line that is open (EBADF, or -EBADF for reads,
// while none is).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/Line.h"
#include "link/SerialPort.h"

namespace tallyra::link {

class PortLine final {
 public:
  /// How long connecting to a serial device server (and its first answers)
  /// may take before the open fails with ETIMEDOUT.
  static constexpr std::chrono::milliseconds kConnectTimeLimit{5000};

  /// The path a port name opens: a network port name unchanged, anything
  /// else the device path of SerialPort::DevicePath.
  static std::string Path(std::string_view name);
  /// True for the errors of a line that went away: a device that vanished
  /// (EIO, ENXIO, ENODEV) or a connection that broke or was closed.
  static bool IsLineGone(int error);
  /// Replaces the connect time limit for every later open, process-wide
  /// (tests). Returns the limit it replaced.
  static std::chrono::milliseconds SetConnectTimeLimit(std::chrono::milliseconds limit);
  static std::chrono::milliseconds ConnectTimeLimit();

  PortLine() = default;
  ~PortLine() { Close(); }
  PortLine(const PortLine&) = delete;
  PortLine& operator=(const PortLine&) = delete;

  /// EBUSY when open already; EINVAL for a malformed network port name;
  /// otherwise the line's own result.
  PortError Open(const std::string& path);
  PortError Configure(std::uint32_t baud);
  PortError SetInputQueue(std::size_t bytes);
  PortError Purge(SerialPort::PurgeWhat what);
  long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs);
  long ReadByte(std::uint8_t& byte, int timeoutMs) { return Read(&byte, 1, timeoutMs); }
  PortError Write(const std::uint8_t* data, std::size_t size);
  PortError Write(std::string_view data) {
    return Write(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  void Close();
  bool IsOpen() const { return line_ && line_->IsOpen(); }
  /// See Line::RoundTripMs; 0 while closed.
  std::uint32_t RoundTripMs() const { return IsOpen() ? line_->RoundTripMs() : 0; }

 private:
  std::unique_ptr<Line> line_;
};

}  // namespace tallyra::link
