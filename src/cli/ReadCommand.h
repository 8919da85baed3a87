// The main job from the command line: the report session makes the ECR
// send its report, the reader collects the bytes under a progress line,
// the decoding turns them into lines, which are printed and saved as the
// desktop program saves them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/ReportParameters.h"

namespace tallyra::cli {

struct TReadOptions {
  /// Not given: from the settings file.
  std::optional<std::string> Port;
  std::optional<std::int32_t> Speed;
  std::optional<std::int32_t> CheckSumSize;
  report::TReportParameters Parameters;
  /// Folder of the saved report; empty: the current directory.
  std::string OutDir;
  /// Replace an existing report file.
  bool Force = false;
  /// Print nothing but failures: no progress, report lines or "Saved" line.
  bool Quiet = false;
  /// Where the "Saved" line goes: standard error for read, standard
  /// output for the demo.
  bool SavedLineOnStdout = false;
};

/// Runs the whole read; returns the exit status (ExitStatus.h) and writes
/// the messages of a failure to standard error.
int RunRead(const TReadOptions& options);

}  // namespace tallyra::cli
