// The main job from the command line: the report session makes the ECR
// send its report, the reader collects the bytes under a progress line,
// the decoding turns them into lines, which are printed and saved as the
// desktop program saves them. Several ECRs on one line are read one after
// another, each as a read of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/OutputOptions.h"
#include "report/ReportParameters.h"

namespace tallyra::cli {

struct TReadOptions {
  /// Not given: from the settings file.
  std::optional<std::string> Port;
  std::optional<std::int32_t> Speed;
  std::optional<std::int32_t> CheckSumSize;
  /// The ECRs to read, in this order, each once; none: the settings' one.
  std::vector<std::int32_t> Ecrs;
  report::TReportParameters Parameters;
  TOutputOptions Output;
};

/// Runs the whole read; returns the exit status (ExitStatus.h) and writes
/// the messages of a failure to standard error. With several ECRs each is
/// read in turn on the same port, its messages after a line "ECR N:" on
/// standard error; an ECR that does not accept the report is passed over,
/// a read that fails once the ECR has begun to send stops the series (the
/// raw bytes stay in "Fiscal.bin"). The status is 0 when every report was
/// saved, 1 otherwise, 130 when interrupted.
int RunRead(const TReadOptions& options);

}  // namespace tallyra::cli
