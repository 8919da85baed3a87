#include "support/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/PathSeparator.h"

namespace tallyra::support {

namespace {

/// Closes a descriptor when it goes out of scope.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  /// Closes now and reports the result of close itself.
  int release_and_close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

/// Removes the temporary file unless it was renamed into place.
class TempGuard {
 public:
  explicit TempGuard(std::string path) : path_(std::move(path)) {}
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  ~TempGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

int Fail(int error) {
  errno = error;
  return error;
}

std::string FolderOf(const std::string& path) {
  const auto slash = LastPathSeparator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

/// Moves `temp` to `target` only when `target` does not exist.
int RenameNoReplace(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system has no exclusive rename: a hard link is just as exclusive.
  if (::link(temp.c_str(), target.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // No hard links either (FAT and the like): check, then rename.
  if (PathExists(target)) return EEXIST;
  return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already happened
  ::close(fd);
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string WriteErrorText(int error) {
  if (error == kNotARegularFile) return "The name is held by a device, FIFO or socket, not a file; nothing was written.";
  return std::strerror(error);
}

int WriteFileAtomically(const std::string& path, const std::string& bytes, bool replaceExisting) {
  if (path.empty()) return Fail(ENOENT);
  // The name itself, never what a link at it points to: lstat sees the
  // link, and the rename below replaces it as a link.
  struct stat old {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  const bool regular = exists && S_ISREG(old.st_mode);
  if (exists) {
    if (S_ISDIR(old.st_mode)) return Fail(EISDIR);
    if (!regular && !S_ISLNK(old.st_mode)) {
      Fail(EINVAL);
      return kNotARegularFile;
    }
    if (!replaceExisting) return Fail(EEXIST);
    if (regular) {
      if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Fail(EACCES);
      if (::access(path.c_str(), W_OK) != 0) return Fail(errno);
    }
  }

  const std::string folder = FolderOf(path);
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + (folder == "/" ? "" : "/") + ".~tallyra-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return Fail(errno);
  }
  if (fd < 0) return Fail(EEXIST);
  FdGuard file(fd);
  TempGuard cleanup(temp);

  if (regular) {
    ::fchmod(file.get(), old.st_mode & 07777);
    if (::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
      // Only root may hand a file to another owner; the content matters more.
    }
  }
  if (int error = WriteAll(file.get(), bytes)) return Fail(error);
  if (::fsync(file.get()) != 0) return Fail(errno);
  if (file.release_and_close() != 0) return Fail(errno);

  if (replaceExisting) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), 0) != 0) return Fail(errno);
  } else if (int error = RenameNoReplace(temp, path)) {
    return Fail(error);
  }
  cleanup.keep();
  SyncFolder(folder);
  return 0;
}

}  // namespace tallyra::support
