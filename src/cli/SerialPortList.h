// The serial ports the system knows: the terminal devices of the kernel
// that belong to real hardware (built-in UARTs that were found, USB
// adapters, modems, Bluetooth serial links).
#pragma once

#include <string>
#include <vector>

namespace tallyra::cli {

/// Device paths such as /dev/ttyS0 and /dev/ttyUSB0, sorted without
/// regard to case. `sysClassTty` and `devFolder` are for tests.
std::vector<std::string> ListSerialPorts(const std::string& sysClassTty = "/sys/class/tty",
                                         const std::string& devFolder = "/dev");

/// The name that the settings may use for `path`: "COM1" for /dev/ttyS0;
/// empty for other devices.
std::string ComNameOf(const std::string& path);

}  // namespace tallyra::cli
