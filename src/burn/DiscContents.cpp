/*
 * Builds the disc's extra content: the volume name made from a report name, the README text, and
 * the SHA256SUMS index. WriteDiscIndex hashes each staged file and hands the entries to
 * WriteIndexFiles. That writes README.txt first, because its digest must go into SHA256SUMS.
 * AddEarlierDiscIndex then rereads that SHA256SUMS, puts the surviving entries of an earlier disc
 * in front, and rewrites both files.
 */
#include "burn/DiscContents.h"

#include <cerrno>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "support/AtomicFile.h"
#include "support/ChecksumManifest.h"
#include "support/Sha256.h"

namespace tallyra::burn {

namespace {

constexpr std::string_view kReportExtension = ".txt";
constexpr const char* kBlankVolumeName = "TALLYRA_REPORT";

/// The national letters of code page 1250's Central European languages, in
/// UTF-8, and the capital they stand for in a volume name.
struct TLetter {
  std::string_view Utf8;
  char Base;
};
// Looked up by exact byte match against one whole UTF-8 character. A character that is not listed
// becomes "_".
constexpr TLetter kLetters[] = {
    {"ą", 'A'}, {"Ą", 'A'}, {"á", 'A'}, {"Á", 'A'}, {"ä", 'A'}, {"Ä", 'A'}, {"ć", 'C'}, {"Ć", 'C'},
    {"č", 'C'}, {"Č", 'C'}, {"ď", 'D'}, {"Ď", 'D'}, {"ę", 'E'}, {"Ę", 'E'}, {"é", 'E'}, {"É", 'E'},
    {"ě", 'E'}, {"Ě", 'E'}, {"í", 'I'}, {"Í", 'I'}, {"ł", 'L'}, {"Ł", 'L'}, {"ľ", 'L'}, {"Ľ", 'L'},
    {"ń", 'N'}, {"Ń", 'N'}, {"ň", 'N'}, {"Ň", 'N'}, {"ó", 'O'}, {"Ó", 'O'}, {"ö", 'O'}, {"Ö", 'O'},
    {"ő", 'O'}, {"Ő", 'O'}, {"ř", 'R'}, {"Ř", 'R'}, {"ś", 'S'}, {"Ś", 'S'}, {"š", 'S'}, {"Š", 'S'},
    {"ť", 'T'}, {"Ť", 'T'}, {"ú", 'U'}, {"Ú", 'U'}, {"ů", 'U'}, {"Ů", 'U'}, {"ü", 'U'}, {"Ü", 'U'},
    {"ý", 'Y'}, {"Ý", 'Y'}, {"ź", 'Z'}, {"Ź", 'Z'}, {"ż", 'Z'}, {"Ż", 'Z'}, {"ž", 'Z'}, {"Ž", 'Z'}};

// The sequence length from the lead byte. A continuation byte or any byte below 0xC0 counts as 1,
// so a stray byte becomes its own "_".
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// An empty folder gives the bare name. A trailing "/" is not doubled.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string DiscVolumeName(const std::string& reportDiskFileName) {
  std::string_view name = reportDiskFileName;
  // Only a lowercase ".txt" ending is removed, so "A.TXT" keeps its extension as "A_TXT".
  if (name.size() >= kReportExtension.size() && name.substr(name.size() - kReportExtension.size()) == kReportExtension) {
    name.remove_suffix(kReportExtension.size());
  }
  std::string volume;
  const auto add = [&volume](char c) {
    // Skips a "_" at the start and a "_" that would follow another one. This makes runs collapse
    // as they are built: "a  b" gives "A_B".
    if (c == '_' && (volume.empty() || volume.back() == '_')) return;
    volume += c;
  };
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      add(c);
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      add(static_cast<char>(c - 'a' + 'A'));
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(static_cast<unsigned char>(c));
    // Near the end of the name, substr shortens a sequence that is cut off. That sequence then
    // matches no letter and becomes "_".
    const std::string_view character = name.substr(i, length);
    char base = '_';
    for (const TLetter& letter : kLetters) {
      if (letter.Utf8 == character) base = letter.Base;
    }
    add(base);
    i += length;
  }
  // Trailing underscores are trimmed after the cut to 32 characters, so a cut that lands on "_"
  // leaves none. For example, "Kasa Łódź.txt" gives "KASA_LODZ".
  if (volume.size() > kMaxVolumeNameLength) volume.resize(kMaxVolumeNameLength);
  while (!volume.empty() && volume.back() == '_') volume.pop_back();
  return volume.empty() ? kBlankVolumeName : volume;
}

std::string DiscReadmeText(const std::vector<std::string>& files) {
  std::string text =
      "Fiscal-memory reports read from an electronic cash register by Tallyra.\r\n"
      "\r\n"
      "NAME.txt is a report as it was saved (code page 1250, CR LF line ends).\r\n"
      "NAME.bin is its raw copy: the bytes the ECR sent, the report's data and\r\n"
      "the ECR's own check sum (2 or 4 bytes, most significant first).\r\n"
      "SHA256SUMS holds the SHA-256 of every other file on this disc.\r\n"
      "\r\n"
      "To check the disc, in its root folder:\r\n"
      "\r\n"
      "    sha256sum -c SHA256SUMS\r\n"
      "\r\n"
      "To check also the ECR's sum of each NAME.bin and that each NAME.txt is\r\n"
      "exactly the report made from it (the disc's folder or its image):\r\n"
      "\r\n"
      "    tallyra-cli verify /media/cdrom\r\n"
      "    tallyra-cli verify disc.iso\r\n"
      "\r\n"
      "Files:\r\n";
  for (const std::string& file : files) text += "    " + file + "\r\n";
  // README.txt lists itself last, after the given files.
  text += "    " + std::string(kDiscReadmeName) + "\r\n";
  return text;
}

namespace {

/// README.txt for the files of `entries`, then SHA256SUMS with `entries`
/// and README.txt's own digest last.
TDiscIndexResult WriteIndexFiles(const std::string& folder, std::vector<support::TManifestEntry> entries) {
  std::vector<std::string> files;
  for (const support::TManifestEntry& entry : entries) files.push_back(entry.Name);
  const std::string readme = DiscReadmeText(files);
  const std::string readmePath = InFolder(folder, kDiscReadmeName);
  // A failed README write stops before SHA256SUMS is touched, and reports the README path.
  if (const int error = support::WriteFileAtomically(readmePath, readme)) return {error, readmePath};
  // The digest is taken from the text in memory, the same bytes just written.
  entries.push_back({kDiscReadmeName, support::Sha256Hex(readme)});

  std::string manifest;
  for (const support::TManifestEntry& entry : entries) manifest += support::ManifestLine(entry);
  const std::string manifestPath = support::ManifestPath(folder);
  if (const int error = support::WriteFileAtomically(manifestPath, manifest)) return {error, manifestPath};
  return {};
}

}  // namespace

TDiscIndexResult WriteDiscIndex(const std::string& folder, const std::vector<std::string>& files) {
  std::vector<support::TManifestEntry> entries;
  for (const std::string& file : files) {
    const std::string path = InFolder(folder, file);
    const std::optional<std::string> digest = support::FileSha256Hex(path);
    // FileSha256Hex gives no value on failure. EIO stands in when errno was left at 0, so the
    // result never reads as success.
    if (!digest) return {errno != 0 ? errno : EIO, path};
    entries.push_back({file, *digest});
  }
  return WriteIndexFiles(folder, std::move(entries));
}

TDiscIndexResult AddEarlierDiscIndex(const std::string& folder, const std::string& earlierIndex) {
  std::string staged;
  // A missing, unreadable or empty staged index counts as nothing to merge, and the answer is 0.
  if (support::ReadManifest(support::ManifestPath(folder), staged) != 0 || staged.empty()) return {};
  std::vector<support::TManifestEntry> ours;
  std::set<std::string> names;
  for (const support::TManifestLine& line : support::SplitManifest(staged)) {
    if (!line.Entry) continue;
    // names holds every staged name, README.txt included, so an earlier README.txt entry is
    // dropped below as a duplicate.
    names.insert(line.Entry->Name);
    // The staged README entry is left out because WriteIndexFiles appends a fresh one.
    if (line.Entry->Name != kDiscReadmeName) ours.push_back(*line.Entry);
  }
  std::vector<support::TManifestEntry> earlier;
  for (const support::TManifestLine& line : support::SplitManifest(earlierIndex)) {
    if (!line.Entry) continue;
    const std::string& name = line.Entry->Name;
    // Only plain names of the root: the disc's own files, never a path.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name == support::kManifestFileName || !names.insert(name).second) {
      continue;
    }
    earlier.push_back(*line.Entry);
  }
  if (earlier.empty()) return {};

  // Earlier entries go first, then this burn's, and README.txt is added last by WriteIndexFiles.
  std::vector<support::TManifestEntry> entries = std::move(earlier);
  entries.insert(entries.end(), ours.begin(), ours.end());
  return WriteIndexFiles(folder, std::move(entries));
}

}  // namespace tallyra::burn
