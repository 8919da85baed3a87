// The table of port message texts that the report byte reader and the
// serial communication object share. Thirteen entries with initial texts;
// the main window replaces twelve of them from "Strings.ini" at start-up.
#pragma once

#include <cstdint>
#include <string>

namespace tallyra::link {

enum PortMessageId : int {
  WAIT_FIRST_BYTES = 0,
  UNABLE_OPEN_PORT = 1,
  READ_BYTES = 2,
  PORT_TAKEN = 3,
  SETUP_PORT = 4,
  PORT_NOT_OPEN = 5,
  NOT_ENOUGH_BYTES = 6,
  READ_ERROR = 7,
  BUFFER_IS_FULL = 8,
  INVALID_CHECKSUM = 9,
  THREAD_IS_RUNNING = 10,
  INVALID_CHECKSUM_SIZE = 11,
  USER_INTERRUPT = 12,
};

inline constexpr int PortMessageCount = 13;

/// The entry's text as it stands (with its placeholder, if any).
std::string PortMessage(PortMessageId id);
/// The entry formatted with a text for its "%s" placeholder.
std::string PortMessage(PortMessageId id, const std::string& arg);
/// The entry formatted with a number for its "%d" placeholder.
std::string PortMessage(PortMessageId id, std::int64_t arg);

/// Replaces an entry's text (start-up translation). Thread-safe.
void SetPortMessage(PortMessageId id, const std::string& text);
/// Puts every entry back to its initial text.
void ResetPortMessages();

}  // namespace tallyra::link
