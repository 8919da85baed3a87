#include "support/OwnExecutable.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace tallyra::support {

// The module's file name in the ANSI code page, the one every other file
// name of the program is written in; backslashes become '/', which Windows
// takes as well, so that the rest of the program splits paths one way.
std::string ReadOwnExecutable() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      std::string path(buffer.data(), n);
      std::replace(path.begin(), path.end(), '\\', '/');
      return path;
    }
    if (buffer.size() >= 65536) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tallyra::support
