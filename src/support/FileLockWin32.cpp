/*
 * Implements TFileLock on Windows. The lock file is opened or created and shared for reading and
 * writing so that other processes can open it too. Anything that is not a disk file is refused.
 * The call then waits for an exclusive byte-range lock over the whole possible file, which is
 * released when the handle is closed.
 */
#include <windows.h>

#include <cerrno>

#include "support/AtomicFile.h"
#include "support/FileLock.h"
#include "support/WindowsError.h"

namespace tallyra::support {

TFileLock::TFileLock(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = ErrnoOfWindowsError(GetLastError());
    return;
  }
  // Pipes, consoles and devices report other types and are refused with kNotARegularFile.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    error_ = kNotARegularFile;
    return;
  }
  OVERLAPPED whole{};
  // Offset 0 from the zeroed OVERLAPPED and length MAXDWORD:MAXDWORD cover every byte. Without
  // LOCKFILE_FAIL_IMMEDIATELY the call waits until the lock is free.
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    // The error is read before CloseHandle, which could overwrite it.
    error_ = ErrnoOfWindowsError(GetLastError());
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

TFileLock::~TFileLock() {
  // Closing the handle releases the lock.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace tallyra::support
