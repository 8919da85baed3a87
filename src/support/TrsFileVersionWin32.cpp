#include "support/TrsFileVersion.h"

#include <windows.h>

#include <vector>

namespace tallyra::support {

// On Windows the build writes the numbers into the file's version resource
// (FILEVERSION), which the system reads for us.
bool TrsFileVersion::ReadVersion(const std::string& path) {
  Major = Minor = Release = Build = 0;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD) {
    return false;
  }
  Major = HIWORD(info->dwFileVersionMS);
  Minor = LOWORD(info->dwFileVersionMS);
  Release = HIWORD(info->dwFileVersionLS);
  Build = LOWORD(info->dwFileVersionLS);
  return true;
}

}  // namespace tallyra::support
