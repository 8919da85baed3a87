#include "app/ReportFile.h"

#include <cerrno>
#include <cstring>

#include "app/EFCreateError.h"
#include "app/FormatText.h"
#include "app/ReportDecoding.h"
#include "support/AtomicFile.h"

namespace tallyra::app {

std::string ReportFilePath(const std::string& folder, const std::string& fileName) {
  const std::string name = MakeSafeFileName(fileName);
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
  throw EFCreateError(FormatText("Cannot create file \"%s\". %s", {path, std::strerror(error)}), error);
}

}  // namespace tallyra::app
