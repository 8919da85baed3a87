/*
 * Picks the line class by the name's kind, opens it, and returns either the open line or its
 * open's error with no line.
 */
#include "link/NetworkLines.h"

#include "link/NetRfc2217Line.h"
#include "link/NetTcpLine.h"

namespace tallyra::link {

LineOpening OpenNetworkLine(const TNetworkPortName& name, const LineLimits& limits) {
  std::unique_ptr<NetTcpLine> line;
  if (name.Kind == TNetworkLineKind::Rfc2217) {
    line = std::make_unique<NetRfc2217Line>(name, limits);
  } else {
    line = std::make_unique<NetTcpLine>(name, limits);
  }
  // Open is virtual, so the line's own class decides how it opens.
  if (const PortError error = line->Open(); error != 0) return {nullptr, error};
  return {std::move(line), 0};
}

}  // namespace tallyra::link
