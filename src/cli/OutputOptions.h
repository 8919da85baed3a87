// Where and how a report ends up: the options that read, decode and the
// demo share ("--out", "--force", "--quiet", "--no-raw").
#pragma once

#include <string>

namespace tallyra::cli {

struct TOutputOptions {
  /// Folder of the saved report; empty: the current directory.
  std::string OutDir;
  /// Replace an existing report file.
  bool Force = false;
  /// Save the raw copy NAME.bin beside NAME.txt ("--no-raw" turns it off;
  /// "Fiscal.bin" is written all the same).
  bool RawCopy = true;
  /// Print nothing but failures: no progress, report lines or "Saved" line.
  bool Quiet = false;
  /// Where the "Saved" line goes: standard error (read, decode), or
  /// standard output (the demo).
  bool SavedLineOnStdout = false;
};

}  // namespace tallyra::cli
