// Line speeds: the termios constant of a standard rate, and any other
// rate set through the kernel's arbitrary-rate interface.
#pragma once

#include <cstdint>
#include <termios.h>

namespace tallyra::link {

/// The Bxxx constant for `baud`, or 0 when termios has none for it.
speed_t StandardSpeed(std::uint32_t baud);

/// Sets a rate that has no Bxxx constant (14400, 28800, ...) on an open
/// descriptor. 0 or errno. A pseudo-terminal ignores the rate either way.
int SetCustomSpeed(int fd, std::uint32_t baud);

}  // namespace tallyra::link
