/*
 * Keeps the network messages in one table built on first use from the built-in English texts;
 * start-up may replace any message and reset them all. Each lookup checks the id's range, then
 * fills %1..%9 from the caller's arguments. NetworkFailureText turns a failed network port's errno
 * into the message that says what the server did.
 */
#include "link/NetworkMessages.h"

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "link/NetLineFaults.h"
#include "link/NetworkPortName.h"
#include "support/TextTable.h"

namespace tallyra::link {
namespace {

// One text per id, in the enum's order, because Index uses the id as the position.
constexpr std::array<std::string_view, NetworkMessageCount> kDefaults = {
    "The server %1 closed the connection.",
    "The server %1 turned this program away at once: another client is using its line, or it lets "
    "only one client in at a time.",
    "The server %1 did not accept %2 baud.",
    "The server %1 does not offer serial port control (RFC 2217). If it passes the line's bytes as "
    "they are, use %2 and set the speed on the server.",
    "%1 is not a network port name: use tcp://HOST:PORT or rfc2217://HOST:PORT (HOST a name, an IPv4 "
    "address or an IPv6 address in brackets, PORT 1 to 65535).",
    "Over %1 the line's speed is set on the server: check that %2 baud matches the server's line "
    "(--speed, or Speed in the settings).",
    "Over %1 the line's speed is set on the server: Tallyra cannot tell it. Use the server's speed "
    "(--speed, or Speed in the settings).",
};

// A function-local static, so the table is built at first use, not during static initialisation.
support::TTextTable<NetworkMessageCount>& Messages() {
  static support::TTextTable<NetworkMessageCount> table(kDefaults);
  return table;
}

// An id cast from an out-of-range int throws std::out_of_range, so 7 gives "Network message 7 does
// not exist".
std::size_t Index(NetworkMessageId id) {
  const int i = static_cast<int>(id);
  if (i < 0 || i >= NetworkMessageCount) {
    throw std::out_of_range("Network message " + std::to_string(i) + " does not exist");
  }
  return static_cast<std::size_t>(i);
}

// %1 .. %9 from `args`, in one pass: a value that holds "%2" stays as it is.
std::string Fill(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // Digit to zero-based index: "%2" picks args[1]; a placeholder with no argument, such as %3
      // with two args, is copied as it is.
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < args.size()) {
        out += args[n];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string NetworkMessageDefault(NetworkMessageId id) { return Messages().BuiltIn(Index(id)); }

std::string NetworkMessage(NetworkMessageId id, const std::vector<std::string>& args) {
  return Fill(Messages().Text(Index(id)), args);
}

void SetNetworkMessage(NetworkMessageId id, const std::string& text) { Messages().Set(Index(id), text); }

void ResetNetworkMessages() { Messages().Reset(); }

std::string NoAnswerHint(const std::string& port, std::int32_t speed) {
  const std::optional<TNetworkPortName> parsed = ParseNetworkPortName(port);
  if (!parsed || parsed->Kind != TNetworkLineKind::RawTcp) return {};
  return NetworkMessage(NET_CHECK_SPEED, {port, std::to_string(speed)});
}

bool IsServerTurnedAway(int error) {
#ifdef EUSERS  // network lines are POSIX only
  return error == EUSERS;
#else
  (void)error;
  return false;
#endif
}

std::string NetworkFailureText(const std::string& name, int error, std::int32_t speed) {
  // Order matters: a malformed name gives NET_BAD_NAME whatever the error, and the turned-away and
  // protocol-fault checks come before the plain errno cases.
  if (!IsNetworkPortName(name)) return {};
  const std::optional<TNetworkPortName> parsed = ParseNetworkPortName(name);
  if (!parsed) return NetworkMessage(NET_BAD_NAME, {name});
  if (IsServerTurnedAway(error)) return NetworkMessage(NET_SERVER_BUSY, {name});
  if (const std::optional<TNetLineFault> fault = NetLineFaultOf(error)) return name + ": " + NetLineFaultMessage(*fault);
  switch (error) {
    case ECONNRESET:
    case EPIPE:
      return NetworkMessage(NET_SERVER_CLOSED, {name});
    case EPROTONOSUPPORT: {
      const std::string host = parsed->Host.find(':') != std::string::npos ? "[" + parsed->Host + "]" : parsed->Host;
      return NetworkMessage(NET_NO_PORT_CONTROL, {name, "tcp://" + host + ":" + std::to_string(parsed->Port)});
    }
    case EINVAL:
      // The only EINVAL of a well-formed network port: the server set
      // another speed than the one asked for.
      if (speed > 0) return NetworkMessage(NET_SPEED_NOT_ACCEPTED, {name, std::to_string(speed)});
      return {};
    default:
      return {};
  }
}

}  // namespace tallyra::link
