// Saving the display lines of a report as a text file: every line in code
// page 1250 followed by CR LF. The file is written to a temporary file in
// the same folder and renamed into place, so a failed or interrupted save
// never leaves a half-written report, and an existing file is replaced
// only when the caller says so (after asking the user).
//
// A report is kept as evidence: beside NAME.txt goes its raw copy NAME.bin,
// the data bytes and the ECR's sum exactly as they came (the same bytes as
// "Fiscal.bin"), written the same way, and both are recorded in the
// folder's "SHA256SUMS" (support/ChecksumManifest.h), which `sha256sum -c`
// and `tallyra-cli verify` check.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "app/ReportLines.h"

namespace tallyra::app {

enum class TSaveResult {
  Saved,
  /// The file exists and was left as it is (replacing was not allowed).
  FileExists,
};

/// The longest file name the file systems here take, in bytes.
inline constexpr std::size_t MaxFileNameBytes = 255;
/// The name a report whose first line is blank is saved under.
inline constexpr const char* BlankReportFileName = "report.txt";

/// The name on disk of the report file `reportFileName` (the decoded
/// report's name: its first line in code page 1250 with ".txt"). File names
/// here are UTF-8, so its bytes are read as code page 1250 and written in
/// UTF-8; the name is made safe by MakeSafeFileName, so it stays inside its
/// folder, and a leading dot, no-break space, soft hyphen, zero-width or
/// bidirectional control character becomes "_", so nothing of it is
/// hidden; a name longer than MaxFileNameBytes is shortened at a character
/// boundary, keeping ".txt"; the name ".txt" of a blank first line becomes
/// BlankReportFileName. A name without ".txt" is only converted and made
/// safe.
std::string ReportDiskFileName(const std::string& reportFileName);

/// True when `reportFileName` comes from a blank first line, so that the
/// file gets BlankReportFileName.
bool IsBlankReportName(const std::string& reportFileName);

/// `folder`, then "/" unless it already ends with one, then
/// ReportDiskFileName(reportFileName): where save and burn write the
/// report, and the name every message shows. An empty folder gives the
/// name alone (the current folder).
std::string ReportFilePath(const std::string& folder, const std::string& reportFileName);

/// The bytes of the saved file: each line followed by CR LF.
std::string ReportFileContent(const TReportLines& lines);

/// The raw copy's name for a report file name on disk: ".txt" becomes
/// ".bin" ("RAPORT.txt" gives "RAPORT.bin"); a name without ".txt" gets
/// ".bin" added.
std::string RawCopyFileName(const std::string& reportDiskFileName);

/// RawCopyFileName of ReportFilePath(folder, reportFileName): where the raw
/// copy of a report goes.
std::string RawCopyPath(const std::string& folder, const std::string& reportFileName);

/// What SaveReport came to.
struct TReportSave {
  TSaveResult Result = TSaveResult::Saved;
  /// When Result is FileExists: the file that is there (the report or its
  /// raw copy).
  std::string ExistingPath;
};

/// Saves `lines` to ReportFilePath(folder, fileName) and, when `rawBytes`
/// is given, those bytes to RawCopyPath(folder, fileName), each through
/// WriteFileAtomically, and then records the files written in the
/// folder's SHA256SUMS. When `replaceExisting` is false and the report or
/// its raw copy exists, nothing is written and FileExists is returned with
/// the existing path. Throws EFCreateError ("Cannot create file \"%s\".
/// %s" with the path and the system's reason) for the file that could not
/// be written: the report, the raw copy, or the manifest (or its lock
/// file); the files written before the failure stay.
TReportSave SaveReport(const std::string& folder, const std::string& fileName, const TReportLines& lines,
                       const std::string* rawBytes, bool replaceExisting);

/// Where SaveReportFromSource takes the raw copy's bytes: asked when the
/// copy is written, after the report has been written and its text let
/// go (and, without replacing, first when a raw copy is there already, to
/// see whether it holds them); they stay valid until the save returns.
/// Empty: no raw copy.
using TRawBytesSource = std::function<const std::string&()>;

/// SaveReport with the raw copy's bytes asked of `rawBytes` only when they
/// are written, so that a caller can let a large report's raw bytes go
/// before the save and fetch them again (decode reads its file once more):
/// the lines, the report's text and the raw bytes are then never all in
/// memory at once.
TReportSave SaveReportFromSource(const std::string& folder, const std::string& fileName, const TReportLines& lines,
                                 const TRawBytesSource& rawBytes, bool replaceExisting);

/// SaveReport without a raw copy (the report and its SHA256SUMS entry).
TSaveResult SaveReportLines(const std::string& folder, const std::string& fileName,
                            const TReportLines& lines, bool replaceExisting);

}  // namespace tallyra::app
