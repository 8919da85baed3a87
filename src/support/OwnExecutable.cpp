/*
 * Asks the kernel for the target of /proc/self/exe, doubling the buffer while the answer fills it,
 * since readlink may cut it; past 65536 bytes it gives up.
 */
#include "support/OwnExecutable.h"

#include <vector>

#include <unistd.h>

namespace tallyra::support {

std::string ReadOwnExecutable() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    if (buffer.size() >= 65536) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tallyra::support
