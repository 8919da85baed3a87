#include "link/PortFailureReason.h"

#include <cerrno>
#include <cstring>

#include "link/NetworkMessages.h"

namespace tallyra::link {

// On Windows a refused open of a serial port means that another program
// holds it; there is no group to join.
std::string WithSystemReason(const std::string& message, int error, const std::string& devicePath,
                             std::int32_t speed) {
  if (error == 0) return message;
  if (std::string server = NetworkFailureText(devicePath, error, speed); !server.empty()) {
    return message + "\n" + server;
  }
  if (error == EBUSY || error == EACCES) {
    return message + "\n" + std::strerror(EBUSY) + "\nAnother program may be using " + devicePath +
           "; close it and try again.";
  }
  return message + "\n" + std::strerror(error);
}

}  // namespace tallyra::link
