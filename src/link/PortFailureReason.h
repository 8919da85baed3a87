// The system's own reason for a port that could not be opened or
// configured, as a second line under the port's message, so "Unable to
// open  port /dev/ttyUSB0" also says "Permission denied" and, for that
// case, how a user gets access to the port.
#pragma once

#include <cstdint>
#include <string>

namespace tallyra::link {

/// `message`, then (for a non-zero `error`, an errno value) a line break
/// and the system's text for it (for a network line's protocol fault, the
/// fault's own text, link/NetLineFaults.h); for a refused access to a
/// device, one more line that names the device's group and how to join it.
/// For a network port whose failure says what the server did (closed,
/// busy, did not accept `speed`, no serial port control, a malformed name),
/// that text (NetworkMessages.h) instead of the system's.
std::string WithSystemReason(const std::string& message, int error, const std::string& devicePath,
                             std::int32_t speed = 0);

}  // namespace tallyra::link
