// The log file beside the program: program path with ".log", one backup
// ".LO0", rotated at 5 MiB. No operation raises; each returns a status.
// Several processes of the program may log to the same file at once (many
// reads on one machine): each line is appended whole, and the rotation
// happens once, under the lock of the file ".log.lock" beside the log.
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <string>

namespace tallyra::support {

/// A set of up to eight log categories, one bit each. Every caller in the
/// system passes the empty set, which always passes the filter.
using TLogCategories = std::uint8_t;

/// Status: 0 opened; 2 already open; 8 path or prefix not formed; 4 file not opened.
int OpenLog();
/// Status: 0 closed; 1 not open; 5 closing failed.
int CloseLog();
/// Status of the OpenLog that ends it; 7 when the rotation failed before that.
int RotateLog();
/// Status: 0 written; 1 log not open; 10 filtered out; 6 writing failed.
/// The line ends with the platform's line end (TextLineEnd.h).
/// Safe to call from any thread and any number of processes: lines never
/// interleave, and none is lost or written twice by a rotation.
int WriteLog(const std::string& text, TLogCategories categories = 0);
/// Writes "EXCEPTION in <where> - <class>:" EOL <message> EOL <extra>,
/// EOL being the platform's line end,
/// where <class> is the error's dynamic type without its namespaces
/// (tallyra::link::ECommError gives "ECommError").
int LogException(const std::string& where, const std::exception& error,
                 const std::string& extra = {}, TLogCategories categories = 0);
/// "%2d.%.2d.%.4d %.2d:%.2d:%.2d" of the current local time.
std::string LogTimeStamp();
/// The same stamp of a given local time: day, month, year, hour, minute, second.
std::string FormatLogTimeStamp(const std::tm& time);

/// Keeps the log open for the life of a program: opens it on construction
/// (call it first thing in main, before any window) and closes it on
/// destruction, but only if it was this session that opened it.
class LogSession final {
 public:
  LogSession() : status_(OpenLog()) {}
  ~LogSession() {
    if (status_ == 0) CloseLog();
  }
  LogSession(const LogSession&) = delete;
  LogSession& operator=(const LogSession&) = delete;

  /// The status of the OpenLog made on construction.
  int OpenStatus() const { return status_; }

 private:
  int status_;
};

}  // namespace tallyra::support
