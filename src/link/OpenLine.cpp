/*
 * Turns a port name into an open line, either a network line or a serial device, and says which
 * errors mean the line is gone.
 */
#include "link/OpenLine.h"

#include <cerrno>

#include "link/NetLineFaults.h"
#include "link/NetworkLines.h"
#include "link/NetworkMessages.h"
#include "link/NetworkPortName.h"
#include "link/SerialPort.h"

namespace tallyra::link {

bool IsLineGone(int error) {
  // A server's refusal, a vanished device, a broken or unreachable connection and a server
  // protocol fault all count as gone.
  return IsServerTurnedAway(error) || SerialPort::IsDeviceGone(error) || error == ECONNRESET || error == EPIPE || error == ECONNABORTED ||
         error == ETIMEDOUT || error == ENOTCONN || error == EHOSTUNREACH || error == ENETUNREACH ||
         error == ENETDOWN || NetLineFaultOf(error).has_value();
}

LineOpening OpenLine(std::string_view name, const LineLimits& limits) {
  if (IsNetworkPortName(name)) {
    const auto network = ParseNetworkPortName(name);
    // A name with a network scheme never falls back to a device: malformed gives EINVAL.
    if (!network) return {nullptr, EINVAL};
    return OpenNetworkLine(*network, limits);
  }
  auto port = std::make_unique<SerialPort>(limits);
  if (const PortError error = port->Open(SerialPort::DevicePath(name)); error != 0) return {nullptr, error};
  return {std::move(port), 0};
}

LineFactory RealLines(LineLimits limits) {
  // The lambda holds its own copy of limits, so the factory outlives the caller's value.
  return [limits](const std::string& name) { return OpenLine(name, limits); };
}

std::string PortPath(std::string_view name) {
  if (IsNetworkPortName(name)) return std::string(name);
  return SerialPort::DevicePath(name);
}

}  // namespace tallyra::link
