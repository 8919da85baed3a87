// A serial line behind a serial device server in raw TCP mode: the bytes
// of the line travel over the connection as they are, and the server
// carries the line's settings (its speed among them) itself.
//
// The line is this process's alone while its connection is open: a second
// open of the same HOST:PORT fails with EBUSY (the server itself lets one
// client in at a time). Connecting has a time limit, and so has a write
// that the server does not take (LineLimits); a refused, reset or
// closed connection shows as the errno of the failure (a connection the
// server closed reads as ECONNRESET). POSIX sockets: not built for Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "link/Line.h"
#include "link/LineLimits.h"
#include "link/NetworkPortName.h"

namespace tallyra::link {

class NetTcpLine : public Line {
 public:
  using Line::Write;

  NetTcpLine(TNetworkPortName name, const LineLimits& limits);
  ~NetTcpLine() override;

  /// Connects. EBUSY when this process has the server's port open already;
  /// ETIMEDOUT when the server does not accept within the connect limit;
  /// ENXIO when the host name does not resolve; else the connect's errno.
  virtual PortError Open();
  /// The speed is the server's business: nothing to do.
  PortError Configure(std::uint32_t baud) override;
  PortError SetInputQueue(std::size_t bytes) override;
  /// Input: drops what has arrived so far. Output: nothing (what has left
  /// for the server cannot be called back).
  PortError Purge(PurgeWhat what) override;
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
  const LineLimits& Limits() const { return limits_; }
  void SetRoundTripMs(std::uint32_t ms) { roundTripMs_ = ms; }

 private:
  TNetworkPortName name_;
  std::string key_;  // host:port, what makes the line taken
  LineLimits limits_;
  int fd_ = -1;
  // A broken connection stays broken: every later read gives this error.
  int failure_ = 0;
  std::uint32_t roundTripMs_ = 0;
};

}  // namespace tallyra::link
