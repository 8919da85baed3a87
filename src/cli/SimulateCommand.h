// The simulated ECR served on its own, on a new pseudo-terminal that a
// symlink names, until the program is interrupted; and the demo, which
// reads the sample report from a simulated ECR inside this process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tallyra::cli {

struct TSimulateOptions {
  /// Where the symlink to the pseudo-terminal goes.
  std::string Link;
  /// The report's data bytes; not given: the built-in sample.
  std::optional<std::string> ReportFile;
  /// The default matches the settings' default, so that a plain read
  /// works against it.
  std::int32_t CheckSumSize = 4;
  std::int32_t Speed = 38400;
  /// Replaces the answer "D" to the report command.
  std::optional<std::string> Answer;
  /// The line runs at Speed both ways, the report included.
  bool Pace = false;
  /// The ECR answers takes, blocks and NAKs this long after they arrived.
  std::int32_t AnswerDelayMs = 0;
};

/// Serves until interrupted; returns the exit status.
int RunSimulate(const TSimulateOptions& options);

struct TDemoOptions {
  /// The folder of the saved report; empty: the program's folder.
  std::string OutDir;
  /// Save the raw copy NAME.bin beside the report ("--no-raw": not).
  bool RawCopy = true;
};

/// Reads Z reports 1 to 10 from a simulated ECR inside this process,
/// prints the lines and where the file was saved (OutDir, or the
/// program's folder when empty; an earlier demo report there is
/// replaced). Returns the exit status.
int RunDemo(const TDemoOptions& options);

}  // namespace tallyra::cli
