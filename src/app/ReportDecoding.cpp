#include "app/ReportDecoding.h"

#include "app/EListError.h"
#include "app/FormatText.h"
#include "link/CodeTables.h"

namespace tallyra::app {

namespace {

constexpr unsigned char kMarkerBlank = 0x40;  // "@"
constexpr unsigned char kMarkerPl = 133;      // becomes " PL "

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::string ConvertEcrText(std::string_view text) {
  static const link::TCodeTable& table = link::CodeTableByNumber(ReportCodeTable);
  std::string result(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    result[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
  }
  return result;
}

std::vector<std::string> SplitReportLines(std::string_view bytes) {
  const auto zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.emplace_back(bytes.substr(start, end - start));
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

std::string DisplayLine(std::string_view line) {
  std::string text;
  text.reserve(line.size());
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == kMarkerBlank) {
      text += ' ';
    } else if (byte >= 130 && byte <= 132) {
      continue;
    } else if (byte == kMarkerPl) {
      text += " PL ";
    } else {
      text += c;
    }
  }
  if (text.size() > MaxDisplayLineLength) text.resize(MaxDisplayLineLength);
  return ConvertEcrText(text);
}

std::string MakeSafeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  if (safe.empty()) return "_";
  if (safe == "." || safe == "..") return std::string(safe.size(), '_');
  return safe;
}

std::string ReportFileNameFromLine(std::string_view firstLine) {
  while (!firstLine.empty() && IsTrimmed(firstLine.front())) firstLine.remove_prefix(1);
  while (!firstLine.empty() && IsTrimmed(firstLine.back())) firstLine.remove_suffix(1);
  // With ".txt" added the name is never empty, "." or "..", so only the
  // separators and control bytes change.
  return MakeSafeFileName(std::string(firstLine) + ".txt");
}

std::string FileNameStatusText(const std::string& reportFileName) {
  return FormatText("File name: %s", {reportFileName});
}

void DecodeReportStream(std::string_view bytes, TDecodedReport& report) {
  report.ReportFileName.clear();
  report.Lines.clear();

  std::vector<std::string> lines = SplitReportLines(bytes);
  if (lines.empty()) throw EListError(0);
  report.ReportFileName = ReportFileNameFromLine(lines.front());

  lines.erase(lines.begin());
  if (lines.empty()) throw EListError(-1);
  lines.pop_back();

  report.Lines.reserve(lines.size());
  for (const std::string& line : lines) report.Lines.push_back(DisplayLine(line));
}

void DecodeReportStream(const reader::TMemoryStream& stream, TDecodedReport& report) {
  const std::string& bytes = stream.Bytes();
  const std::size_t from = stream.Position() < bytes.size() ? stream.Position() : bytes.size();
  DecodeReportStream(std::string_view(bytes).substr(from), report);
}

}  // namespace tallyra::app
