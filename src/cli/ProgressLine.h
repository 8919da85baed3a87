// The reader's status texts on standard error. On a terminal (whose TERM
// is not "dumb") the one line is redrawn in place, at most 20 times a second; otherwise (a log, a
// pipe) a line is written at most once a second. The last text is always
// shown when the read ends.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace tallyra::cli {

class ProgressLine final {
 public:
  explicit ProgressLine(std::FILE* out = stderr);
  /// Ends the line if one is shown.
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// Shows `text` (code page 1250).
  void Show(const std::string& text);
  /// Leaves the last text on its own line; the next Show starts a new one.
  void Finish();

 private:
  void Write(const std::string& text);

  std::FILE* out_;
  bool terminal_;
  bool shown_ = false;
  std::string last_;
  bool lastWritten_ = true;
  std::chrono::steady_clock::time_point lastWrite_{};
};

}  // namespace tallyra::cli
