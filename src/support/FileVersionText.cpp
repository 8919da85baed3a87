// The version text of a program file, from whichever reader the platform
// has (TrsFileVersion.cpp or TrsFileVersionWin32.cpp).
#include <string>

#include "support/TrsFileVersion.h"

namespace tallyra::support {

std::string GetFileVersionText(const std::string& path) {
  TrsFileVersion version;
  if (!version.ReadVersion(path)) return "v0.0.0.0";
  return "v" + std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
         std::to_string(version.Release) + "." + std::to_string(version.Build);
}

}  // namespace tallyra::support
