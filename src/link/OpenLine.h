// One way from a port's name to an open line. The name may be a device
// ("/dev/ttyUSB0", "ttyUSB0", "COM3") or a serial device server
// ("tcp://HOST:PORT", "rfc2217://HOST:PORT", see NetworkPortName.h); the
// result is the open line or the port's error.
//
// Whatever opens lines (the communication object, the report reader,
// detection) takes a LineFactory, OpenLine with the product's limits
// unless told otherwise, so tests and fuzzing give them lines of their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link/Line.h"
#include "link/LineLimits.h"

namespace tallyra::link {

struct LineOpening {
  std::unique_ptr<Line> Opened;  ///< null when the open failed
  PortError Error = 0;           ///< 0 when Opened is set
};

/// Makes an open line of a port's name.
using LineFactory = std::function<LineOpening(const std::string& name)>;

/// Opens the line of `name` for this owner alone: a second open of the same
/// line fails with EBUSY; a malformed network port name with EINVAL;
/// otherwise the error of the line's own open.
LineOpening OpenLine(std::string_view name, const LineLimits& limits = {});

/// OpenLine with `limits`, as a factory.
LineFactory RealLines(LineLimits limits = {});

/// The path a port name opens, as messages show it: a network port name
/// unchanged, anything else the device path of SerialPort::DevicePath.
std::string PortPath(std::string_view name);

}  // namespace tallyra::link
