#include "support/Log.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/AtomicFile.h"
#include "support/FileLocations.h"
#include "support/ProgramPath.h"
#include "support/PathSeparator.h"
#include "support/TextLineEnd.h"

namespace tallyra::support {
namespace {

constexpr std::int64_t kSizeLimit = 5'242'880;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// One log per process. Every operation runs under `lock`, so that lines
// from different threads never interleave and the size counter and the
// rotation always agree with the file.
struct LogState {
  std::mutex lock;
  bool open = false;
  std::string path;
  std::string prefix;
  std::int64_t size = 0;  // bytes the file is taken to hold
  TLogCategories enabled = 0;
  std::unique_ptr<std::FILE, FileCloser> file;
};

LogState& State() {
  static LogState state;
  return state;
}

std::int64_t FileSizeOrZero(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::int64_t>(size);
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

// Opens the log for appending, never through a link and never into a
// device: a link at the name is first replaced by an empty log (its
// target is left alone), and a folder, device node, FIFO or socket at the
// name leaves the log closed.
std::FILE* OpenForAppend(const std::string& path) {
  switch (HolderOf(path)) {
    case NameHolder::Other:
      return nullptr;
    case NameHolder::Link:
      if (WriteFileAtomically(path, std::string(), true) != 0) return nullptr;
      break;
    case NameHolder::Nothing:
    case NameHolder::File:
      break;
  }
#ifndef _WIN32
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "ab");
  if (file == nullptr) ::close(fd);
  return file;
#else
  // "e": the log's descriptor is not handed to programs we might start.
  return std::fopen(path.c_str(), "abe");
#endif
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
  s.file.reset(OpenForAppend(s.path));
  if (!s.file) return 4;
  s.size = FileSizeOrZero(s.path);
  s.open = true;
  return 0;
}

int CloseLocked(LogState& s) {
  if (!s.open) return 1;
  s.open = false;
  return std::fclose(s.file.release()) == 0 ? 0 : 5;
}

int RotateLocked(LogState& s) {
  try {
    if (s.path.empty()) return 7;
    const std::string backup = ChangeFileExt(s.path, ".LO0");
    // A folder, device node or FIFO at the backup's name is left alone;
    // the log then goes on growing rather than replace it.
    if (HolderOf(backup) == NameHolder::Other) return 0;
    std::remove(backup.c_str());
    CloseLocked(s);
    // A failed rename leaves the old file in place; the reopen below then
    // appends to it and the next write tries the rotation again.
    std::rename(s.path.c_str(), backup.c_str());
  } catch (...) {
    return 7;
  }
  return OpenLocked(s);
}

int WriteLocked(LogState& s, const std::string& text, TLogCategories categories) {
  if (!s.open) return 1;
  if (categories != 0 && (categories & s.enabled) == 0) return 10;
  if (s.size >= kSizeLimit) RotateLocked(s);
  if (!s.open) return 6;  // the reopen after the rotation failed
  const std::string line = LogTimeStamp() + s.prefix + text + TextLineEnd();
  const std::size_t written = std::fwrite(line.data(), 1, line.size(), s.file.get());
  s.size += static_cast<std::int64_t>(written);
  if (written != line.size()) return 6;
  return std::fflush(s.file.get()) == 0 ? 0 : 6;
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

int RotateLog() { return Locked(7, RotateLocked); }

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
