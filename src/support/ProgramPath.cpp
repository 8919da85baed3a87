#include "support/ProgramPath.h"

#include <mutex>
#include <vector>

#include <unistd.h>

namespace tallyra::support {
namespace {

std::mutex overrideLock;
std::string overridePath;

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

}  // namespace

std::string ProgramPath() {
  {
    std::lock_guard lock(overrideLock);
    if (!overridePath.empty()) return overridePath;
  }
  return ReadOwnExecutable();
}

void OverrideProgramPath(const std::string& path) {
  std::lock_guard lock(overrideLock);
  overridePath = path;
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return path + extension;
  return path.substr(0, dot) + extension;
}

}  // namespace tallyra::support
