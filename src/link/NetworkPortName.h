// Port names of serial lines behind a serial device server:
// "tcp://HOST:PORT" (the line's bytes over TCP, the speed set on the
// server) and "rfc2217://HOST:PORT" (Telnet with the COM port control
// option, so this program sets the speed). HOST is a name, an IPv4 address
// or an IPv6 address in brackets ("tcp://[::1]:2000").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyra::link {

enum class TNetworkLineKind { RawTcp, Rfc2217 };

struct TNetworkPortName {
  TNetworkLineKind Kind = TNetworkLineKind::RawTcp;
  std::string Host;  ///< without brackets
  std::uint16_t Port = 0;
};

/// True when `name` begins with "tcp://" or "rfc2217://" (any case), well
/// formed or not: such a name never means a local device.
bool IsNetworkPortName(std::string_view name);

/// The parts of a network port name; nothing when it is not one or is
/// malformed (no host, no port, a port outside 1..65535, an unclosed
/// bracket, blanks, a user part "user@", any character that no host name
/// or address has).
std::optional<TNetworkPortName> ParseNetworkPortName(std::string_view name);

}  // namespace tallyra::link
