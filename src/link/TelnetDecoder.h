// The Telnet side of a serial line behind a serial device server with the
// COM port control option (44): what the server sends, taken apart without
// a socket. Bytes go in (Feed); out come the line's data bytes, the replies
// this side owes the server (answers to its option requests), and events
// (the options agreed or refused, the server's answers to COM port
// commands). The line (NetRfc2217Line) sends the replies and acts on the
// events; tests and the fuzz target feed it bytes directly.
//
// It is strict, and everything it holds is bounded:
// - a subnegotiation longer than Limits::MaxSubnegotiation bytes, data
//   beyond Limits::MaxDataBeforeAgreement bytes before the server has taken
//   the COM port option, and any malformed sequence (a byte after IAC that
//   is no Telnet command, IAC SB inside a subnegotiation, IAC followed by
//   anything but IAC or SE inside one, SE outside one, a subnegotiation
//   without its option, a COM port answer of the wrong length) are faults.
//   A fault is final: the bytes before it were decoded, nothing after it
//   is, and every later Feed returns the same fault. The line then closes.
// - The server refusing BINARY in either direction (DONT or WONT BINARY,
//   at any time) is a fault too: without it a Telnet peer may change the
//   ECR's bytes (a lone CR followed by NUL).
//
// Options: this side offers COM port control and BINARY both ways (Offer);
// it agrees to BINARY and SUPPRESS-GO-AHEAD either way and refuses every
// other option the server asks for or offers. A request for what is
// already agreed is not answered again, so no negotiation loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallyra::link {

enum class TelnetFault {
  None,
  SubnegotiationTooLong,
  DataBeforeAgreement,
  Malformed,
  BinaryRefused,
};

struct TelnetEvent {
  enum class Kind {
    ComPortAgreed,   ///< the server took the COM port option (DO 44)
    ComPortRefused,  ///< the server refused it (DONT 44)
    BinaryAgreed,    ///< BINARY holds both ways now
    ComPortAnswer,   ///< a server answer to a COM port command
  };
  Kind What = Kind::ComPortAnswer;
  /// ComPortAnswer: the client command it answers (1 speed, 2 data size,
  /// ..., 12 purge), not the server's number (command + 100).
  std::uint8_t Command = 0;
  /// ComPortAnswer: the value, big-endian (the speed in baud for command 1;
  /// the one value byte for the others).
  std::uint32_t Value = 0;

  bool operator==(const TelnetEvent&) const = default;
};

/// What one Feed produced. Feed appends; Clear empties it.
struct TelnetOutput {
  std::vector<std::uint8_t> Data;
  std::string Replies;
  std::vector<TelnetEvent> Events;

  void Clear() {
    Data.clear();
    Replies.clear();
    Events.clear();
  }
};

class TelnetDecoder final {
 public:
  struct Limits {
    /// Bytes of one subnegotiation between IAC SB and IAC SE (option byte
    /// included, doubled IACs counted once). The longest COM port
    /// subnegotiation that can come is a signature text.
    std::size_t MaxSubnegotiation = 512;
    /// Data bytes the server may send before it has taken the COM port
    /// option (a banner, or bytes of the serial line).
    std::size_t MaxDataBeforeAgreement = 4096;
  };

  // Telnet bytes, for the line and the tests.
  static constexpr std::uint8_t kIac = 255;
  static constexpr std::uint8_t kDont = 254;
  static constexpr std::uint8_t kDo = 253;
  static constexpr std::uint8_t kWont = 252;
  static constexpr std::uint8_t kWill = 251;
  static constexpr std::uint8_t kSb = 250;
  static constexpr std::uint8_t kSe = 240;
  static constexpr std::uint8_t kBinary = 0;
  static constexpr std::uint8_t kSuppressGoAhead = 3;
  static constexpr std::uint8_t kComPortOption = 44;
  /// The server answers COM port command c as c + kServerAnswer.
  static constexpr std::uint8_t kServerAnswer = 100;

  TelnetDecoder() : TelnetDecoder(Limits{}) {}
  explicit TelnetDecoder(const Limits& limits);

  /// The bytes that open the dialogue: WILL COM-PORT-OPTION, WILL BINARY,
  /// DO BINARY. Noted as sent, so the server's agreement is not answered
  /// again.
  std::string Offer();

  /// Decodes `size` bytes from the server into `out`. Data bytes never
  /// outnumber the bytes fed. The fault, if these bytes (or earlier ones)
  /// made one; None otherwise.
  TelnetFault Feed(const std::uint8_t* raw, std::size_t size, TelnetOutput& out);

  TelnetFault Fault() const { return fault_; }
  bool ComPortAgreed() const { return comPort_ == Agreement::Agreed; }
  bool ComPortRefused() const { return comPort_ == Agreement::Refused; }
  /// BINARY agreed both ways: the server has said DO BINARY and WILL BINARY.
  bool BinaryAgreed() const { return binaryIn_ && binaryOut_; }

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  enum class Agreement { Open, Agreed, Refused };

  void OnOption(std::uint8_t verb, std::uint8_t option, TelnetOutput& out);
  TelnetFault OnSubnegotiation(TelnetOutput& out);
  void Reply(std::uint8_t verb, std::uint8_t option, TelnetOutput& out);

  Limits limits_;
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::vector<std::uint8_t> sub_;
  std::size_t dataBeforeAgreement_ = 0;
  Agreement comPort_ = Agreement::Open;
  bool binaryIn_ = false;   // the server sends binary (WILL BINARY)
  bool binaryOut_ = false;  // the server takes binary (DO BINARY)
  bool willSent_[256] = {};
  bool doSent_[256] = {};
  TelnetFault fault_ = TelnetFault::None;
};

}  // namespace tallyra::link
