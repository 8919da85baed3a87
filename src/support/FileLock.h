// An exclusive lock between processes, held on a lock file for as long as
// the object lives: whoever updates a shared file in a read-modify-rename
// step (a folder's "SHA256SUMS") takes it first, so that two programs
// saving into one folder at once never lose each other's change. The lock
// file itself stays (removing it would let a third process lock a new file
// while the second still holds the old one); it is never read or written.
// POSIX: flock on the file; Windows: LockFileEx.
#pragma once

#include <cstdint>
#include <string>

namespace tallyra::support {

class TFileLock final {
 public:
  /// Opens (creating it when missing) the lock file at `path` and waits
  /// until this process holds its lock. A link, folder, device or FIFO at
  /// `path` is refused. Error() says whether it worked.
  explicit TFileLock(const std::string& path);
  /// Releases the lock.
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  /// 0 when the lock is held, otherwise the errno value of the step that
  /// failed (kNotARegularFile of AtomicFile.h for a device or FIFO).
  int Error() const { return error_; }

 private:
  int error_ = 0;
  /// The open lock file: a descriptor (POSIX) or a HANDLE (Windows).
  std::intptr_t handle_ = -1;
};

}  // namespace tallyra::support
