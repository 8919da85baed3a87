// A serial line as the link and the report reader use it, whatever carries
// it: a local serial port, or a serial port behind a serial device server
// reached over TCP (raw, or Telnet with the COM port control option). The
// owners of a line never see which one they have; PortLine picks it from
// the port's name.
//
// The operations are those of SerialPort, with the same results: 0 or an
// errno value, reads a count, 0 on time-out or -errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/SerialPort.h"

namespace tallyra::link {

class Line {
 public:
  virtual ~Line() = default;
  Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  /// Opens the line for this owner alone: a second open of the same line
  /// fails with EBUSY.
  virtual PortError Open(const std::string& path) = 0;
  /// Raw 8N1 at `baud`, no flow control, DTR on and RTS off, where the
  /// line lets this program set them.
  virtual PortError Configure(std::uint32_t baud) = 0;
  virtual PortError SetInputQueue(std::size_t bytes) = 0;
  virtual PortError Purge(SerialPort::PurgeWhat what) = 0;
  virtual long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) = 0;
  virtual PortError Write(const std::uint8_t* data, std::size_t size) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  /// Time in ms that a message and its answer spend on the way to the
  /// device and back beyond the serial line itself: 0 for a local port.
  virtual std::uint32_t RoundTripMs() const { return 0; }
};

}  // namespace tallyra::link
