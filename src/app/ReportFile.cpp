#include "app/ReportFile.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/EFCreateError.h"
#include "app/FormatText.h"
#include "app/ReportDecoding.h"
#include "i18n/CodePage1250.h"
#include "support/AtomicFile.h"

namespace tallyra::app {

namespace {

constexpr std::string_view kReportExtension = ".txt";

bool HasReportExtension(std::string_view name) {
  return name.size() >= kReportExtension.size() &&
         name.substr(name.size() - kReportExtension.size()) == kReportExtension;
}

/// The first `room` bytes of the UTF-8 text `text` or fewer, never cutting
/// a character in two.
std::string_view Utf8Prefix(std::string_view text, std::size_t room) {
  if (text.size() <= room) return text;
  std::size_t end = room;
  // Step back over continuation bytes (10xxxxxx) to a character's start.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

bool IsBlankReportName(const std::string& reportFileName) { return reportFileName == kReportExtension; }

std::string ReportDiskFileName(const std::string& reportFileName) {
  if (IsBlankReportName(reportFileName)) return BlankReportFileName;
  if (!HasReportExtension(reportFileName)) return MakeSafeFileName(i18n::Cp1250ToUtf8(reportFileName));
  const std::string_view stem =
      std::string_view(reportFileName).substr(0, reportFileName.size() - kReportExtension.size());
  const std::string safe = MakeSafeFileName(i18n::Cp1250ToUtf8(stem));
  return std::string(Utf8Prefix(safe, MaxFileNameBytes - kReportExtension.size())) + std::string(kReportExtension);
}

std::string ReportFilePath(const std::string& folder, const std::string& reportFileName) {
  const std::string name = ReportDiskFileName(reportFileName);
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ReportFileContent(const TReportLines& lines) {
  std::string content;
  content.reserve(lines.TextSize() + 2 * lines.size());
  for (const std::string_view line : lines) {
    content += line;
    content += "\r\n";
  }
  return content;
}

TSaveResult SaveReportLines(const std::string& folder, const std::string& fileName,
                            const TReportLines& lines, bool replaceExisting) {
  const std::string path = ReportFilePath(folder, fileName);
  const int error = support::WriteFileAtomically(path, ReportFileContent(lines), replaceExisting);
  if (error == 0) return TSaveResult::Saved;
  if (error == EEXIST && !replaceExisting) return TSaveResult::FileExists;
  throw EFCreateError(FormatText("Cannot create file \"%s\". %s", {path, support::WriteErrorText(error)}), error);
}

}  // namespace tallyra::app
