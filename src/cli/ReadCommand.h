// The main job from the command line: the report session makes the ECR
// send its report, the reader collects the bytes under a progress line,
// the decoding turns them into lines, which are printed and saved as the
// desktop program saves them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/OutputOptions.h"
#include "report/ReportParameters.h"

namespace tallyra::cli {

struct TReadOptions {
  /// Not given: from the settings file.
  std::optional<std::string> Port;
  std::optional<std::int32_t> Speed;
  std::optional<std::int32_t> CheckSumSize;
  report::TReportParameters Parameters;
  TOutputOptions Output;
};

/// Runs the whole read; returns the exit status (ExitStatus.h) and writes
/// the messages of a failure to standard error.
int RunRead(const TReadOptions& options);

}  // namespace tallyra::cli
