#include "support/Log.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>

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
  s.size = FileSizeOrZero(s.path);
  // "e": the log's descriptor is not handed to programs we might start.
  s.file.reset(std::fopen(s.path.c_str(), "abe"));
  if (!s.file) return 4;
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
