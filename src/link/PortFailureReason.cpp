#include "link/PortFailureReason.h"

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <sys/stat.h>

#include "link/NetworkMessages.h"
#include "link/NetLineFaults.h"

namespace tallyra::link {
namespace {

// The group that owns the device (on Debian "dialout" for serial ports),
// or "" when it cannot be told.
std::string DeviceGroup(const std::string& devicePath) {
  struct stat info {};
  if (::stat(devicePath.c_str(), &info) != 0) return {};
  if (const group* owner = ::getgrgid(info.st_gid); owner != nullptr && owner->gr_name != nullptr) {
    return owner->gr_name;
  }
  return {};
}

}  // namespace

std::string WithSystemReason(const std::string& message, int error, const std::string& devicePath,
                             std::int32_t speed) {
  if (error == 0) return message;
  // A server's protocol fault has no system text: it has its own.
  if (NetLineFaultOf(error)) return WithFaultText(message, error);
  if (std::string server = NetworkFailureText(devicePath, error, speed); !server.empty()) {
    return message + "\n" + server;
  }
  std::string text = message + "\n" + std::strerror(error);
  if (error == EACCES || error == EPERM) {
    const std::string group = DeviceGroup(devicePath);
    const std::string name = group.empty() || group == "root" ? std::string("dialout") : group;
    text += "\nThis user may not use " + devicePath + ". Add the user to the group " + name +
            " (sudo usermod -aG " + name + " $USER), then log out and in again.";
  }
  return text;
}

}  // namespace tallyra::link
