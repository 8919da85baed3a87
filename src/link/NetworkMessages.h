// The texts that say what a serial device server did when a network line
// fails, so that the user learns who failed: the server closed the
// connection, is busy with another client, did not take the speed, offers
// no serial port control; or the port's name itself is wrong. Both
// programs show them under the port's message (read, detect, the windows)
// and replace them from "Strings.ini" (section "fmMain", the keys below)
// at start-up, as the port messages are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tallyra::link {

enum NetworkMessageId : int {
  /// %1 the port's name.
  NET_SERVER_CLOSED = 0,
  /// %1 the port's name.
  NET_SERVER_BUSY,
  /// %1 the port's name, %2 the speed in baud.
  NET_SPEED_NOT_ACCEPTED,
  /// %1 the port's name, %2 the same port as tcp://.
  NET_NO_PORT_CONTROL,
  /// %1 the name as given.
  NET_BAD_NAME,
  /// A read over raw TCP that got no answer: %1 the port's name, %2 the
  /// speed in baud this program assumed.
  NET_CHECK_SPEED,
  /// detect over raw TCP: %1 the port's name.
  NET_SPEED_ON_SERVER,
};

inline constexpr int NetworkMessageCount = 7;

/// The keys of the messages in "Strings.ini", in the order of the ids.
inline constexpr std::array<const char*, NetworkMessageCount> kNetworkMessageKeys = {
    "NET_SERVER_CLOSED", "NET_SERVER_BUSY", "NET_SPEED_NOT_ACCEPTED", "NET_NO_PORT_CONTROL",
    "NET_BAD_NAME",      "NET_CHECK_SPEED", "NET_SPEED_ON_SERVER"};

/// The message with %1, %2 ... put in from `args` (a "%" with another
/// character stays as it is).
std::string NetworkMessage(NetworkMessageId id, const std::vector<std::string>& args = {});
/// The built-in English text of the message, with its placeholders.
std::string NetworkMessageDefault(NetworkMessageId id);
/// Replaces a message's text (start-up translation). Thread-safe.
void SetNetworkMessage(NetworkMessageId id, const std::string& text);
/// Puts every message back to its built-in text.
void ResetNetworkMessages();

/// For a session that got no answer on `port` at `speed`: over raw TCP,
/// where the speed is the server's, the NET_CHECK_SPEED text; else empty.
std::string NoAnswerHint(const std::string& port, std::int32_t speed);

/// The error of a network line whose server turned this program away at
/// once (busy with another client): EUSERS where the system has it.
bool IsServerTurnedAway(int error);

/// What the server did, for a failure of the network port `name` with
/// `error` (an errno value) while it was opened, configured at `speed` or
/// used; empty when `name` is no network port name or the error says
/// nothing about the server (the system's own text then says it). A
/// protocol fault of the server is its own text after the port's name.
std::string NetworkFailureText(const std::string& name, int error, std::int32_t speed = 0);

}  // namespace tallyra::link
