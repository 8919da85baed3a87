/*
 * ProgramPath returns the path set by OverrideProgramPath when it is non-empty, else the system's
 * answer; ChangeFileExt derives the names of files beside it.
 */
#include "support/ProgramPath.h"

#include <mutex>

#include "support/OwnExecutable.h"
#include "support/PathSeparator.h"

namespace tallyra::support {
namespace {

std::mutex overrideLock;
std::string overridePath;

}  // namespace

std::string ProgramPath() {
  {
    std::lock_guard lock(overrideLock);
    // The lock is released before the system is asked.
    if (!overridePath.empty()) return overridePath;
  }
  return ReadOwnExecutable();
}

void OverrideProgramPath(const std::string& path) {
  std::lock_guard lock(overrideLock);
  overridePath = path;
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
  const std::size_t slash = LastPathSeparator(path);
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  // A dot only in a folder name counts as none: "/a.b/log" gives "/a.b/log.LO0".
  if (dot == std::string::npos || dot < nameStart) return path + extension;
  return path.substr(0, dot) + extension;
}

}  // namespace tallyra::support
