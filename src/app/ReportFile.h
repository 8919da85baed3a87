// Saving the display lines of a report as a text file: every line in code
// page 1250 followed by CR LF. The file is written to a temporary file in
// the same folder and renamed into place, so a failed or interrupted save
// never leaves a half-written report, and an existing file is replaced
// only when the caller says so (after asking the user).
#pragma once

#include <string>

#include "app/ReportLines.h"

namespace tallyra::app {

enum class TSaveResult {
  Saved,
  /// The file exists and was left as it is (replacing was not allowed).
  FileExists,
};

/// `folder`, then "/" unless it already ends with one, then the file name
/// made safe by MakeSafeFileName. An empty folder gives the name alone
/// (the current folder).
std::string ReportFilePath(const std::string& folder, const std::string& fileName);

/// The bytes of the saved file: each line followed by CR LF.
std::string ReportFileContent(const TReportLines& lines);

/// Saves `lines` to ReportFilePath(folder, fileName). When the file exists
/// and `replaceExisting` is false, nothing is written and FileExists is
/// returned. Throws EFCreateError ("Cannot create file \"%s\". %s" with
/// the path and the system's reason) when the file cannot be written.
TSaveResult SaveReportLines(const std::string& folder, const std::string& fileName,
                            const TReportLines& lines, bool replaceExisting);

}  // namespace tallyra::app
