/*
 * Implements the POSIX calls the program uses with Windows functions; a failing Windows call sets
 * errno through ErrnoOfWindowsError and returns -1.
 */
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/WindowsError.h"
#include "support/win32/PosixCalls.h"

namespace {

int FailWith(DWORD error) {
  errno = tallyra::support::ErrnoOfWindowsError(error);
  return -1;
}

}  // namespace

char* realpath(const char* path, char* resolved) {
  // Only the allocating form works; the result from _fullpath is released with free.
  if (resolved != nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  return _fullpath(nullptr, path, 0);
}

int link(const char* existing, const char* created) {
  // CreateHardLinkA takes the new name first, hence the swapped order.
  return CreateHardLinkA(created, existing, nullptr) ? 0 : FailWith(GetLastError());
}

int renameat2(int /*fromFolder*/, const char* from, int /*toFolder*/, const char* to, unsigned flags) {
  // Folder descriptors are ignored; RENAME_NOREPLACE drops the replace flag, so an existing target
  // makes the move fail.
  const DWORD move = (flags & RENAME_NOREPLACE) != 0 ? 0 : MOVEFILE_REPLACE_EXISTING;
  return MoveFileExA(from, to, move | MOVEFILE_WRITE_THROUGH) ? 0 : FailWith(GetLastError());
}

int fsync(int fd) { return _commit(fd); }

// Applies no mode and reports success.
int fchmod(int /*fd*/, unsigned /*mode*/) { return 0; }

int fchown(int /*fd*/, unsigned /*owner*/, unsigned /*group*/) {
  errno = EPERM;
  return -1;
}

char* mkdtemp(char* pattern) {
  const std::size_t length = std::strlen(pattern);
  if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
  // Each attempt rewrites the last six characters from 36 letters and digits; only EEXIST allows
  // another of the 100 attempts.
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      pattern[i] = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
    }
    if (_mkdir(pattern) == 0) return pattern;
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}
