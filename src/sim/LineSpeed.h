// The speed a program has set on its side of the simulated line. On Linux
// the master side of a pseudo-terminal reads the settings the slave side
// was given, so the simulated ECR can tell whether the PC talks at its own
// speed, as a real ECR's receiver can.
#pragma once

#include <cstdint>

namespace tallyra::sim {

/// The output speed set on the pseudo-terminal behind `masterFd` (any
/// rate, 14400 and 28800 included), or 0 when it cannot be read.
std::uint32_t LineSpeedOf(int masterFd);

}  // namespace tallyra::sim
