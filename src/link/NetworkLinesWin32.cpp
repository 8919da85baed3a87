#include "link/NetworkLines.h"

#include <cerrno>

namespace tallyra::link {

// The network lines are written for POSIX sockets: a Windows build has
// none, and a network port name is no port there.
LineOpening OpenNetworkLine(const TNetworkPortName& /*name*/, const LineLimits& /*limits*/) { return {nullptr, EINVAL}; }

}  // namespace tallyra::link
