// Decoding of a received report: the data bytes that the report byte
// reader leaves in the stream become the report's file name (from the
// first line) and the display lines (every line between the first and the
// last, marker bytes handled, characters mapped to code page 1250). The
// main window and the command line both decode through DecodeReportStream.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ReportLines.h"
#include "reader/TMemoryStream.h"

namespace tallyra::app {

/// The code table whose ECR-to-PC half maps report characters.
inline constexpr int ReportCodeTable = 3;
/// A display line holds at most this many characters.
inline constexpr std::size_t MaxDisplayLineLength = 255;

/// What a decoding produces.
struct TDecodedReport {
  /// The report's file name without folder: the first line, trimmed, made
  /// safe by MakeSafeFileName, followed by ".txt". Empty until set.
  std::string ReportFileName;
  /// The display lines in code page 1250, in order.
  TReportLines Lines;
  /// Where the first zero byte is, which ends the report text, and how
  /// many bytes follow it (not shown); none when there is no zero byte.
  std::optional<std::size_t> ZeroByteAt;
  std::size_t BytesAfterZero = 0;
};

/// Every byte of `text` replaced by its entry in the ECR-to-PC half of
/// code table 3; the length stays the same.
std::string ConvertEcrText(std::string_view text);

/// Splits a report text into lines: a line ends at CR, at LF or at the pair
/// CR LF; the text ends at its first zero byte; a last line without a line
/// end still counts, a line end at the very end adds no empty line.
std::vector<std::string> SplitReportLines(std::string_view bytes);

/// One report line as it is displayed: "@" becomes a blank, bytes 130 to
/// 132 are dropped, byte 133 becomes " PL ", the result is cut to 255
/// characters and then mapped by ConvertEcrText.
std::string DisplayLine(std::string_view line);

/// `name` as a plain file name that stays inside whatever folder it is
/// put in: every "/", "\\", control byte (below 0x20) and DEL becomes "_",
/// and a name that is empty, "." or ".." becomes underscores. Any other
/// byte is kept.
std::string MakeSafeFileName(std::string_view name);

/// The report's file name from its first line, in code page 1250: bytes of
/// code 0x20 or lower trimmed from both ends, the marker handling and the
/// map of a display line (not its cut), trimmed again, made safe, ".txt"
/// added.
std::string ReportFileNameFromLine(std::string_view firstLine);

/// "File name: %s" filled with the report's file name (the status text).
std::string FileNameStatusText(const std::string& reportFileName);

/// Decodes `bytes` into `report` step by step. `report` is cleared first.
/// Throws EEmptyReport when the report has no display line: no line at all
/// (`report` stays empty but for ZeroByteAt), or one or two lines
/// (ReportFileName is then already set, Lines empty). `stop`, when given,
/// is looked at before each line: once it is set the decoding ends at
/// once and returns false, `report` holding only part of the report (an
/// interrupt during a long decoding). True when the whole was decoded.
bool DecodeReportStream(std::string_view bytes, TDecodedReport& report, const std::atomic<bool>* stop = nullptr);

/// When `report` has a zero byte: a text that says where, and that the
/// bytes after it are not shown but `keptIn` (the raw copy) holds them.
std::optional<std::string> ZeroByteNotice(const TDecodedReport& report, const std::string& keptIn);

/// The same for the bytes of `stream` from its position to its end; the
/// stream itself is not changed.
bool DecodeReportStream(const reader::TMemoryStream& stream, TDecodedReport& report,
                        const std::atomic<bool>* stop = nullptr);

}  // namespace tallyra::app
