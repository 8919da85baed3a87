// The end of a read and of a decoding alike: the report's lines go to
// standard output and the report file is saved, as the desktop program
// saves it.
#pragma once

#include <optional>
#include <string>

#include "reader/TMemoryStream.h"

namespace tallyra::cli {

struct TReportOutput {
  /// Folder of the saved report; empty: the current directory.
  std::string OutDir;
  /// Replace an existing report file.
  bool Force = false;
  /// Print nothing but failures.
  bool Quiet = false;
  /// Where the "Saved" line goes: standard error, or standard output.
  bool SavedLineOnStdout = false;
  /// Told when the report cannot be saved: how to make it again from the
  /// raw bytes. None when the bytes came from such a copy.
  std::optional<std::string> RemakeHint;
};

/// Decodes the data bytes of `stream` (from its position), prints the
/// lines (control characters shown visibly) and saves the report file.
/// Returns the exit status; a failure's message goes to standard error.
/// An interrupt that arrives before the file is written saves nothing.
int ShowAndSaveReport(const reader::TMemoryStream& stream, const TReportOutput& output);

/// Prints `text` and a line end to standard error.
void PrintMessage(const std::string& text);

}  // namespace tallyra::cli
