// A serial line behind a serial device server in raw TCP mode: the bytes
// of the line travel over the connection as they are, and the server
// carries the line's settings (its speed among them) itself.
//
// The line is this process's alone while its connection is open: a second
// open of the same HOST:PORT fails with EBUSY (the server itself lets one
// client in at a time). Opening (name look-up and connect, and for RFC 2217
// the negotiation) has one time limit and stops at once when the limits'
// Cancel says so; a write that the server does not take has a limit too
// (LineLimits). A refused, reset or closed connection shows as the errno of
// the failure: a connection the server closed reads as ECONNRESET, or as
// EUSERS when it closed within a second of accepting it (a server that
// serves one client at a time and is busy with another, as ser2net, which
// says "Port already in use" and closes). TCP keep-alive probes a quiet
// connection after a few seconds, so a server that vanished without closing
// is noticed. POSIX sockets: not built for Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "link/HostLookup.h"

#include "link/Line.h"
#include "link/LineLimits.h"
#include "link/NetworkPortName.h"

namespace tallyra::link {

class NetTcpLine : public Line {
 public:
  using Line::Write;

  using Clock = std::chrono::steady_clock;

  /// `resolve` finds the host's addresses (tests give one that never answers).
  NetTcpLine(TNetworkPortName name, const LineLimits& limits, HostResolver resolve = SystemResolver);
  ~NetTcpLine() override;

  /// Looks the host up and connects. EBUSY when this process has the
  /// server's port open already; ETIMEDOUT when the look-up and the connect
  /// take longer than the connect limit; ECANCELED when cancelled; ENXIO
  /// when the host name does not resolve; else the connect's errno.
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
  /// ReadRaw for a wait on the server's answer to the line's settings: waits
  /// until `end` at most (0 then), and -ECANCELED as soon as the limits'
  /// Cancel says so.
  long ReadAnswer(std::uint8_t* buffer, std::size_t max, Clock::time_point end);
  /// When a wait for the server's answer to settings ends: the open's own
  /// deadline until OpeningDone (the first settings belong to the
  /// opening), then the negotiation limit from now.
  Clock::time_point AnswerDeadline() const;
  /// The line's first settings are answered: the opening is over.
  void OpeningDone() { opening_ = false; }
  const LineLimits& Limits() const { return limits_; }
  void SetRoundTripMs(std::uint32_t ms) { roundTripMs_ = ms; }

 private:
  /// `error` of a connection that broke, as the line reports it: EUSERS
  /// for a close or reset within TurnedAwayWithin of the connect.
  int ClosedByServer(int error) const;

  TNetworkPortName name_;
  std::string key_;  // host:port, what makes the line taken
  LineLimits limits_;
  HostResolver resolve_;
  int fd_ = -1;
  // From the start of Open until OpeningDone.
  bool opening_ = false;
  Clock::time_point openDeadline_{};
  Clock::time_point connectedAt_{};
  // A broken connection stays broken: every later read gives this error.
  int failure_ = 0;
  std::uint32_t roundTripMs_ = 0;
};

}  // namespace tallyra::link
