// A serial line as the link and the report reader use it, whatever carries
// it: a local serial port (SerialPort), or a serial port behind a serial
// device server reached over TCP, raw (NetTcpLine) or Telnet with the COM
// port control option (NetRfc2217Line). The owners of a line never see
// which one they have: OpenLine (link/OpenLine.h) picks it from the port's
// name and hands it over open.
//
// Results: 0 or an errno value; reads a count, 0 on time-out or -errno.
// Every operation on a closed line fails with EBADF (reads -EBADF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallyra::link {

/// Result of a line operation: 0 for success, otherwise the system's error
/// number (errno). Reads return counts instead; see Line::Read.
using PortError = int;

class Line {
 public:
  enum class PurgeWhat { Input, Output, Both };

  virtual ~Line() = default;
  Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  /// Raw 8N1 at `baud`, no flow control, DTR on and RTS off, where the
  /// line lets this program set them.
  virtual PortError Configure(std::uint32_t baud) = 0;
  /// Asks for an input queue of `bytes` where the line has one to size.
  virtual PortError SetInputQueue(std::size_t bytes) = 0;
  /// Drops bytes waiting on the line.
  virtual PortError Purge(PurgeWhat what) = 0;
  /// Reads up to `max` bytes. Waits at most `timeoutMs` for the first byte;
  /// returns what has arrived once one byte is there (no waiting for more).
  /// Result: number of bytes read (> 0), 0 when the time ran out, or
  /// -errno when the read failed (see IsLineGone).
  virtual long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) = 0;
  /// Writes all of `data` before returning, or fails once the line has
  /// taken nothing for the write-stall limit (ETIMEDOUT).
  virtual PortError Write(const std::uint8_t* data, std::size_t size) = 0;
  /// Lets the line go; nothing happens when it is closed.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  /// Time in ms that a message and its answer spend on the way to the
  /// device and back beyond the serial line itself: 0 for a local port.
  virtual std::uint32_t RoundTripMs() const { return 0; }

  /// Reads one byte within `timeoutMs`: 1, 0 or -errno as Read.
  long ReadByte(std::uint8_t& byte, int timeoutMs) { return Read(&byte, 1, timeoutMs); }
  PortError Write(std::string_view data) {
    return Write(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
};

/// True for the errors of a line that went away: a device that vanished
/// (EIO, ENXIO, ENODEV), a connection that broke or was closed (EUSERS:
/// closed by a server that let this client in only to turn it away), or
/// one that a server's protocol fault closed (link/NetLineFaults.h).
bool IsLineGone(int error);

}  // namespace tallyra::link
