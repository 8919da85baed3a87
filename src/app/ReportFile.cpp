#include "app/ReportFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/EFCreateError.h"
#include "app/FormatText.h"
#include "app/ReportDecoding.h"
#include "i18n/CodePage1250.h"
#include "support/AtomicFile.h"
#include "support/ChecksumManifest.h"
#include "support/Sha256.h"

namespace tallyra::app {

namespace {

constexpr std::string_view kReportExtension = ".txt";
constexpr std::string_view kRawCopyExtension = ".bin";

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

/// The UTF-8 sequences of the characters that show nothing or turn the
/// text around: no-break space, soft hyphen, the zero-width characters and
/// the bidirectional controls.
constexpr std::string_view kInvisibleCharacters[] = {
    "\u00A0", "\u00AD", "\u061C", "\u180E", "\u200B", "\u200C", "\u200D", "\u200E", "\u200F",
    "\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2060", "\u2061", "\u2062", "\u2063",
    "\u2064", "\u2066", "\u2067", "\u2068", "\u2069", "\uFEFF"};

/// `name` (UTF-8) with every invisible character and a leading dot (a
/// hidden file) replaced by "_".
std::string WithoutHiddenParts(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    bool replaced = false;
    for (const std::string_view invisible : kInvisibleCharacters) {
      if (name.substr(i, invisible.size()) == invisible) {
        shown += '_';
        i += invisible.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) shown += name[i++];
  }
  if (!shown.empty() && shown.front() == '.') shown.front() = '_';
  return shown;
}

}  // namespace

bool IsBlankReportName(const std::string& reportFileName) { return reportFileName == kReportExtension; }

std::string ReportDiskFileName(const std::string& reportFileName) {
  if (IsBlankReportName(reportFileName)) return BlankReportFileName;
  if (!HasReportExtension(reportFileName)) {
    return WithoutHiddenParts(MakeSafeFileName(i18n::Cp1250ToUtf8(reportFileName)));
  }
  const std::string_view stem =
      std::string_view(reportFileName).substr(0, reportFileName.size() - kReportExtension.size());
  const std::string safe = WithoutHiddenParts(MakeSafeFileName(i18n::Cp1250ToUtf8(stem)));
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

std::string RawCopyFileName(const std::string& reportDiskFileName) {
  if (!HasReportExtension(reportDiskFileName)) return reportDiskFileName + std::string(kRawCopyExtension);
  return reportDiskFileName.substr(0, reportDiskFileName.size() - kReportExtension.size()) +
         std::string(kRawCopyExtension);
}

std::string RawCopyPath(const std::string& folder, const std::string& reportFileName) {
  return RawCopyFileName(ReportFilePath(folder, reportFileName));
}

namespace {

[[noreturn]] void ThrowCannotCreate(const std::string& path, int error) {
  throw EFCreateError(FormatText("Cannot create file \"%s\". %s", {path, support::WriteErrorText(error)}), error);
}

/// True when `path` is a regular file whose content is `bytes`.
bool HoldsExactly(const std::string& path, const std::string& bytes) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != bytes.size()) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string content(bytes.size(), '\0');
  return in.read(content.data(), static_cast<std::streamsize>(content.size())) && content == bytes;
}

}  // namespace

TReportSave SaveReport(const std::string& folder, const std::string& fileName, const TReportLines& lines,
                       const std::string* rawBytes, bool replaceExisting) {
  TRawBytesSource source;
  if (rawBytes != nullptr) source = [rawBytes]() -> const std::string& { return *rawBytes; };
  return SaveReportFromSource(folder, fileName, lines, source, replaceExisting);
}

TReportSave SaveReportFromSource(const std::string& folder, const std::string& fileName, const TReportLines& lines,
                                 const TRawBytesSource& rawBytes, bool replaceExisting) {
  const std::string path = ReportFilePath(folder, fileName);
  const std::string rawPath = RawCopyPath(folder, fileName);
  if (!replaceExisting) {
    if (support::PathExists(path)) return {TSaveResult::FileExists, path};
    // A raw copy that holds these very bytes is this report's already (a
    // report made again from it, or "Fiscal.bin" when the report is named
    // "Fiscal"): nothing of anyone's is replaced.
    if (rawBytes && support::PathExists(rawPath) && !HoldsExactly(rawPath, rawBytes())) {
      return {TSaveResult::FileExists, rawPath};
    }
  }
  std::string content = ReportFileContent(lines);
  // The report first: its write alone decides, in one step, whether an
  // existing name is kept.
  if (const int error = support::WriteFileAtomically(path, content, replaceExisting)) {
    if (error == EEXIST && !replaceExisting) return {TSaveResult::FileExists, path};
    ThrowCannotCreate(path, error);
  }
  // The manifest lists names relative to its folder.
  const std::string name = ReportDiskFileName(fileName);
  std::vector<support::TManifestEntry> written{{name, support::Sha256Hex(content)}};
  std::string().swap(content);  // written and summed: let it go before the raw bytes come
  if (rawBytes) {
    const std::string& raw = rawBytes();
    // The report's name is this save's now: a raw copy that appeared
    // meanwhile belongs to no other report.
    if (const int error = support::WriteFileAtomically(rawPath, raw, true)) ThrowCannotCreate(rawPath, error);
    written.push_back({RawCopyFileName(name), support::Sha256Hex(raw)});
  }
  const support::TManifestUpdate manifest = support::RecordInManifest(folder, written);
  if (manifest.Error != 0) ThrowCannotCreate(manifest.Path, manifest.Error);
  return {};
}

TSaveResult SaveReportLines(const std::string& folder, const std::string& fileName,
                            const TReportLines& lines, bool replaceExisting) {
  return SaveReport(folder, fileName, lines, nullptr, replaceExisting).Result;
}

}  // namespace tallyra::app
