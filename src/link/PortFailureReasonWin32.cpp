#include "link/PortFailureReason.h"

#include <cerrno>
#include <cstring>

namespace tallyra::link {

// On Windows a refused open of a serial port means that another program
// holds it; there is no group to join.
std::string WithSystemReason(const std::string& message, int error, const std::string& devicePath) {
  if (error == 0) return message;
  if (error == EBUSY || error == EACCES) {
    return message + "\n" + std::strerror(EBUSY) + "\nAnother program may be using " + devicePath +
           "; close it and try again.";
  }
  return message + "\n" + std::strerror(error);
}

}  // namespace tallyra::link
