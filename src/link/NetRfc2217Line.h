// A serial line behind a serial device server that speaks Telnet with the
// COM port control option (44): this program sets the line itself.
//
// Opening connects, offers the option and binary transmission both ways,
// and waits (within the negotiation limit) until the server takes the
// option and binary transmission both ways; a server that refuses binary
// (or never agrees to it) fails the open, as its Telnet layer could change
// the ECR's bytes. Configure sends the speed, 8 data bits, no parity, one stop bit,
// no flow control, DTR on and RTS off, and waits for the server to confirm
// the speed and the character format; the DTR/RTS settings are sent
// without waiting (a server may leave them unanswered on a line without
// modem lines, as a local pseudo-terminal refuses them). Purging the input
// also asks the server to purge its receive buffer. Data bytes 0xFF travel
// doubled, as Telnet requires; commands from the server are answered or
// dropped and never reach the reader. What the server sends is taken apart
// by a TelnetDecoder: a protocol error it finds (an endless or malformed
// subnegotiation, a flood before the option is agreed, binary refused),
// and more than kMaxPendingData data bytes kept while the line waits for
// the server's answers, closes the connection; the line then fails every
// call with that fault's error (link/NetLineFaults.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "link/NetTcpLine.h"
#include "link/TelnetDecoder.h"

namespace tallyra::link {

class NetRfc2217Line final : public NetTcpLine {
 public:
  using Line::Write;

  NetRfc2217Line(TNetworkPortName name, const LineLimits& limits);

  /// As NetTcpLine, within the same connect limit; EPROTONOSUPPORT when
  /// the server refuses the COM port option or lets the limit pass without
  /// taking it, the BinaryRefused fault when it refuses binary transmission
  /// or has not agreed to it both ways within the limit, and the error of
  /// any other protocol fault.
  PortError Open() override;
  /// ETIMEDOUT when the server does not confirm the settings in time (the
  /// first settings within the connect limit of the open, later ones within
  /// the negotiation limit), EINVAL when it confirms another speed.
  PortError Configure(std::uint32_t baud) override;
  PortError Purge(PurgeWhat what) override;
  long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) override;
  PortError Write(const std::uint8_t* data, std::size_t size) override;
  void Close() override;
  /// The longer of the connect and the server's answer to the speed.
  std::uint32_t RoundTripMs() const override { return roundTrip_; }

  /// The speed the server confirmed last (0 before any).
  std::uint32_t ConfirmedSpeed() const { return confirmedSpeed_; }

 private:
  static constexpr int kCommands = 13;
  /// Data bytes kept while waiting for the server's answers: more is a
  /// protocol fault (a serial line at 38400 baud brings 19 KB within the
  /// negotiation limit).
  static constexpr std::size_t kMaxPendingData = 65536;

  /// Decodes raw bytes from the server into decoded_: replies sent, events
  /// taken in. A fault closes the connection and is the result.
  PortError Decode(const std::uint8_t* raw, std::size_t size);
  /// Closes the connection for a protocol fault, which every later call
  /// returns; logged with its text.
  PortError Fail(PortError fault);
  /// Sends a COM port command with its value bytes (0xFF doubled).
  PortError SendCommand(std::uint8_t command, const std::string& value);
  /// Reads and decodes until `done` holds or the negotiation limit passes;
  /// data bytes that arrive meanwhile are kept for Read.
  PortError AwaitServer(const std::function<bool()>& done);

  TelnetDecoder decoder_;
  TelnetOutput decoded_;
  PortError fault_ = 0;
  std::deque<std::uint8_t> pending_;  // data that came in during a wait
  std::array<bool, kCommands> answered_{};
  std::uint32_t confirmedSpeed_ = 0;
  std::uint32_t roundTrip_ = 0;
};

}  // namespace tallyra::link
