// A serial line behind a serial device server in raw TCP mode: the bytes
// of the line travel over the connection as they are, and the server
// carries the line's settings (its speed among them) itself.
//
// The line is this process's alone while its connection is open: a second
// open of the same HOST:PORT fails with EBUSY (the server itself lets one
// client in at a time). Connecting has a time limit; a refused, reset or
// closed connection shows as the errno of the failure (a connection the
// server closed reads as ECONNRESET). POSIX sockets: not built for Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "link/Line.h"
#include "link/NetworkPortName.h"

namespace tallyra::link {

class NetTcpLine : public Line {
 public:
  NetTcpLine(TNetworkPortName name, std::chrono::milliseconds connectTimeLimit);
  ~NetTcpLine() override;

  /// Connects (`path` is only the name the line was made from). EBUSY when
  /// this process has the server's port open already; ETIMEDOUT when the
  /// server does not accept within the time limit; ENXIO when the host
  /// name does not resolve; else the connect's errno.
  PortError Open(const std::string& path) override;
  /// The speed is the server's business: nothing to do.
  PortError Configure(std::uint32_t baud) override;
  PortError SetInputQueue(std::size_t bytes) override;
  /// Input: drops what has arrived so far. Output: nothing (what has left
  /// for the server cannot be called back).
  PortError Purge(SerialPort::PurgeWhat what) override;
  long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) override;
  PortError Write(const std::uint8_t* data, std::size_t size) override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  /// The time the connect took: one round trip to the server.
  std::uint32_t RoundTripMs() const override { return roundTripMs_; }

 protected:
  /// Reads what the connection holds, waiting at most `timeoutMs` for the
  /// first byte: count, 0 on time-out, -errno.
  long ReadRaw(std::uint8_t* buffer, std::size_t max, int timeoutMs);
  PortError WriteRaw(const std::uint8_t* data, std::size_t size);
  std::chrono::milliseconds ConnectTimeLimit() const { return connectTimeLimit_; }
  void SetRoundTripMs(std::uint32_t ms) { roundTripMs_ = ms; }

 private:
  TNetworkPortName name_;
  std::string key_;  // host:port, what makes the line taken
  std::chrono::milliseconds connectTimeLimit_;
  int fd_ = -1;
  // A broken connection stays broken: every later read gives this error.
  int failure_ = 0;
  std::uint32_t roundTripMs_ = 0;
};

}  // namespace tallyra::link
