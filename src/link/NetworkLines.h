// The lines through a serial device server, as OpenLine makes them. A
// build without them (Windows) refuses every network port name.
#pragma once

#include "link/LineLimits.h"
#include "link/NetworkPortName.h"
#include "link/OpenLine.h"

namespace tallyra::link {

/// The open line of `name`, or the error of its open (see NetTcpLine::Open
/// and NetRfc2217Line::Open); EINVAL where this build has no network lines.
LineOpening OpenNetworkLine(const TNetworkPortName& name, const LineLimits& limits);

}  // namespace tallyra::link
