#include "support/Log.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <sys/file.h>
#include <unistd.h>
#else
#include <io.h>
#endif

#include "support/AtomicFile.h"
#include "support/FileLocations.h"
#include "support/ProgramPath.h"
#include "support/PathSeparator.h"
#include "support/TextLineEnd.h"

namespace tallyra::support {
namespace {

constexpr std::int64_t kSizeLimit = 5'242'880;

#ifndef _WIN32
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
#else
constexpr int kOpenFlags = O_BINARY | O_NOINHERIT;
#endif

// One log per process, shared with every other process of the program that
// logs to the same file. Within the process every operation runs under
// `lock`, so that lines from different threads never interleave and the
// size and the rotation always agree with the file. Between processes:
// each line goes to the end of the file in one write (O_APPEND), and the
// lock file beside the log (".lock" added to its name) orders writes and
// rotation: a line is written under its shared lock, a rotation under its
// exclusive one, and before each line the writer checks that the log's name
// still holds the file it has open, so that no process goes on writing into
// a log that another has moved to the backup. (Windows has no such lock;
// there the processes share the file without it.)
struct LogState {
  std::mutex lock;
  bool open = false;
  std::string path;
  std::string prefix;
  std::int64_t size = 0;  // bytes the file holds, as last seen
  TLogCategories enabled = 0;
  int file = -1;
  int lockFile = -1;  // -1: none could be opened; the log works without
};

LogState& State() {
  static LogState state;
  return state;
}

// What holds a name the log writes: nothing, a file, a symbolic link, or
// something else (folder, device node, FIFO, socket).
enum class NameHolder { Nothing, File, Link, Other };

NameHolder HolderOf(const std::string& path) {
#ifndef _WIN32
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return NameHolder::Nothing;
  if (S_ISREG(info.st_mode)) return NameHolder::File;
  return S_ISLNK(info.st_mode) ? NameHolder::Link : NameHolder::Other;
#else
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::exists(status)) return NameHolder::Nothing;
  return std::filesystem::is_regular_file(status) ? NameHolder::File : NameHolder::Other;
#endif
}

// Opens `path` with `flags`, never through a link and never into a
// device: a link at the name is first replaced by an empty file (its
// target is left alone), and a folder, device node, FIFO or socket at the
// name gives -1.
int OpenRegularFile(const std::string& path, int flags) {
  switch (HolderOf(path)) {
    case NameHolder::Other:
      return -1;
    case NameHolder::Link:
      if (WriteFileAtomically(path, std::string(), true) != 0) return -1;
      break;
    case NameHolder::Nothing:
    case NameHolder::File:
      break;
  }
  const int fd = ::open(path.c_str(), flags | O_CREAT | kOpenFlags, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The lock file's lock, held for one step; released when it goes.
class ProcessLock final {
 public:
  ProcessLock(int fd, bool exclusive) : fd_(fd) { Take(exclusive); }
  ~ProcessLock() {
#ifndef _WIN32
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
#endif
  }
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

  /// From shared to exclusive. Not in one step: another process may
  /// rotate in between, so the caller looks at the file again.
  void MakeExclusive() { Take(true); }

 private:
  void Take(bool exclusive) {
#ifndef _WIN32
    if (fd_ < 0) return;
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
#else
    (void)exclusive;
#endif
  }

  int fd_;
};

int OpenFileLocked(LogState& s) {
  s.file = OpenRegularFile(s.path, O_WRONLY | O_APPEND);
  if (s.file < 0) return 4;
  struct stat info {};
  s.size = ::fstat(s.file, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  s.open = true;
  return 0;
}

int CloseFileLocked(LogState& s) {
  if (!s.open) return 1;
  s.open = false;
  const int file = std::exchange(s.file, -1);
  return ::close(file) == 0 ? 0 : 5;
}

int OpenLocked(LogState& s) {
  if (s.open) return 2;
  try {
    s.path = LogFilePath();
    if (s.path.empty()) return 8;
    const std::size_t slash = LastPathSeparator(s.path);
    const std::string name = slash == std::string::npos ? s.path : s.path.substr(slash + 1);
    s.prefix = " " + name.substr(0, name.find('.')) + ": ";
  } catch (...) {
    return 8;
  }
  // An installed copy logs into the user's state folder, which may not
  // exist yet.
  if (IsInstalledCopy() && !MakeFolderFor(s.path)) return 4;
  if (s.lockFile < 0) s.lockFile = OpenRegularFile(s.path + ".lock", O_RDWR);
  // Opened under the lock: not while another process rotates.
  const ProcessLock shared(s.lockFile, false);
  return OpenFileLocked(s);
}

int CloseLocked(LogState& s) {
  const int status = CloseFileLocked(s);
  if (s.lockFile >= 0) ::close(std::exchange(s.lockFile, -1));
  return status;
}

// With the lock file's lock held: when the log's name no longer holds the
// file this process has open (another process has rotated the log), opens
// the file now at the name; takes the file's size.
void FollowLocked(LogState& s) {
  struct stat mine {};
  struct stat named {};
  if (::fstat(s.file, &mine) != 0) return;
  s.size = static_cast<std::int64_t>(mine.st_size);
  const bool moved = ::stat(s.path.c_str(), &named) != 0 || named.st_ino != mine.st_ino || named.st_dev != mine.st_dev;
  if (!moved) return;
  CloseFileLocked(s);
  OpenFileLocked(s);
}

// With the lock file's exclusive lock held.
int RotateLocked(LogState& s) {
  try {
    if (s.path.empty()) return 7;
    const std::string backup = ChangeFileExt(s.path, ".LO0");
    // A folder, device node or FIFO at the backup's name is left alone;
    // the log then goes on growing rather than replace it.
    if (HolderOf(backup) == NameHolder::Other) return 0;
    std::remove(backup.c_str());
    CloseFileLocked(s);
    // A failed rename leaves the old file in place; the reopen below then
    // appends to it and the next write tries the rotation again.
    std::rename(s.path.c_str(), backup.c_str());
  } catch (...) {
    return 7;
  }
  return OpenFileLocked(s);
}

int WriteLocked(LogState& s, const std::string& text, TLogCategories categories) {
  if (!s.open) return 1;
  if (categories != 0 && (categories & s.enabled) == 0) return 10;
  const std::string line = LogTimeStamp() + s.prefix + text + TextLineEnd();
  ProcessLock processes(s.lockFile, false);
  FollowLocked(s);
  if (s.open && s.size >= kSizeLimit) {
    processes.MakeExclusive();
    FollowLocked(s);  // another process may have rotated meanwhile
    if (s.open && s.size >= kSizeLimit) RotateLocked(s);
  }
  if (!s.open) return 6;  // the reopen failed
  // One write: the line reaches the file whole, after every line written
  // before it by any process.
  std::size_t done = 0;
  while (done < line.size()) {
    const auto n = ::write(s.file, line.data() + done, static_cast<unsigned>(line.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  s.size += static_cast<std::int64_t>(done);
  return done == line.size() ? 0 : 6;
}

int RotateLogLocked(LogState& s) {
  if (s.open) {
    const ProcessLock processes(s.lockFile, true);
    return RotateLocked(s);
  }
  // Closed: the file is moved all the same, and the log opens as OpenLog
  // opens it.
  if (s.path.empty()) return 7;
  if (const int status = RotateLocked(s); status != 0) return status;
  CloseFileLocked(s);
  return OpenLocked(s);
}

// The dynamic type's name without its namespaces ("ECommError",
// "runtime_error"); qualifiers inside template arguments stay.
std::string ExceptionClassName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  const std::string name = status == 0 && demangled ? demangled.get() : mangled;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

// Runs `step` on the log under its lock; `failed` if anything throws.
template <typename Step>
int Locked(int failed, Step step) {
  try {
    LogState& s = State();
    std::lock_guard guard(s.lock);
    return step(s);
  } catch (...) {
    return failed;
  }
}

}  // namespace

int OpenLog() { return Locked(4, OpenLocked); }

int CloseLog() { return Locked(5, CloseLocked); }

int RotateLog() { return Locked(7, RotateLogLocked); }

int WriteLog(const std::string& text, TLogCategories categories) {
  return Locked(6, [&](LogState& s) { return WriteLocked(s, text, categories); });
}

int LogException(const std::string& where, const std::exception& error,
                 const std::string& extra, TLogCategories categories) {
  try {
    const std::string eol = TextLineEnd();
    return WriteLog("EXCEPTION in " + where + " - " + ExceptionClassName(error) + ":" + eol + error.what() + eol + extra,
                    categories);
  } catch (...) {
    return 6;
  }
}

std::string LogTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return FormatLogTimeStamp(std::tm{});
  return FormatLogTimeStamp(local);
}

std::string FormatLogTimeStamp(const std::tm& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%2d.%.2d.%.4d %.2d:%.2d:%.2d", time.tm_mday, time.tm_mon + 1,
                time.tm_year + 1900, time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

}  // namespace tallyra::support
