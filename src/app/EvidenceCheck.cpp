/*
 * Checks a folder of saved reports against its SHA256SUMS manifest and against their raw ECR
 * copies. VerifyFolder reads the manifest, checks each listed name once, then checks the unlisted
 * .txt and .bin files it finds in the folder, in name order. VerifyFile checks one path against
 * the manifest of its own folder. CheckFile reads the file, compares its SHA-256 with the entry,
 * then CheckByKind checks the sum of a .bin file or, for a .txt file, makes the report again from
 * its raw copy. Every check adds to the verdict's Checked or Problems list, and
 * TEvidenceVerdict::Line turns the verdict into one line of text.
 */
#include "app/EvidenceCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "app/ReportDecoding.h"
#include "app/ReportFile.h"
#include "reader/StreamSum.h"
#include "reader/TMemoryStream.h"
#include "support/ChecksumManifest.h"
#include "support/Sha256.h"

namespace tallyra::app {

namespace {

namespace fs = std::filesystem;

// The reader's working file; the folder scan passes over it.
constexpr const char* kFiscalFileName = "Fiscal.bin";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An empty folder leaves the bare name; "a" and "a/" with "r.txt" both give "a/r.txt".
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

/// The whole of a regular file; nullopt with `problem` set otherwise.
std::optional<std::string> ReadRegularFile(const std::string& path, std::string& problem) {
  // stat comes first so that a missing path ("missing") and a directory ("not a file") are told
  // apart before any open.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Callers compare against the exact text "missing", so that wording must stay.
    problem = errno == ENOENT ? "missing" : std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = "not a file";
    return std::nullopt;
  }
  std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!in) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, n);
  // fread returns 0 both at the end and on a failure; ferror tells the two apart.
  if (std::ferror(in.get())) {
    problem = "cannot be read";
    return std::nullopt;
  }
  return bytes;
}

/// The sum sizes (2, 4) with which `raw` ends in a good ECR sum.
std::vector<int> SumSizesThatHold(const std::string& raw) {
  std::vector<int> sizes;
  for (const int size : {2, 4}) {
    // Each size gets a fresh stream over the same bytes, and CheckStreamSum throws when the sum
    // fails, so neither, one or both sizes may be returned.
    reader::TMemoryStream stream(raw);
    try {
      reader::CheckStreamSum(stream, size);
      sizes.push_back(size);
    } catch (const std::exception&) {
      // not this size
    }
  }
  return sizes;
}

std::string SizesText(const std::vector<int>& sizes) {
  // Only ever called with one or two sizes: {2, 4} gives "2 and 4 bytes", {4} gives "4 bytes".
  return sizes.size() == 2 ? "2 and 4 bytes" : std::to_string(sizes.front()) + " bytes";
}

/// The saved report that `raw` makes with a `size`-byte sum, or the
/// decoding's message.
std::string RemadeReport(const std::string& raw, int size, std::string& problem) {
  TDecodedReport report;
  try {
    // The last size bytes hold the sum and are cut off before decoding; an EEmptyReport or any
    // other decoding failure becomes problem.
    DecodeReportStream(std::string_view(raw).substr(0, raw.size() - static_cast<std::size_t>(size)), report);
  } catch (const std::exception& e) {
    problem = e.what();
    return {};
  }
  // The remade text is formed as the saved file is, so it can be compared byte for byte.
  return ReportFileContent(report.Lines);
}

/// Where two texts first differ, as "byte N (line L)", counted from 1.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const std::size_t offset = static_cast<std::size_t>(at.first - a.begin());
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(a.begin(), at.first, '\n'));
  return "byte " + std::to_string(offset + 1) + " (line " + std::to_string(line) + ")";
}

/// The checks of one file by its kind (the manifest aside).
void CheckByKind(const std::string& folder, const std::string& name, const std::string& bytes,
                 TEvidenceVerdict& verdict) {
  // A raw copy must itself end in a good sum of either size.
  if (EndsWith(name, ".bin")) {
    const std::vector<int> sizes = SumSizesThatHold(bytes);
    if (sizes.empty()) {
      verdict.Problems.push_back("the ECR's sum does not hold, with 2 bytes or with 4");
    } else {
      verdict.Checked.push_back("the ECR's sum holds with " + SizesText(sizes));
    }
    return;
  }
  // Files of any other kind get only the digest check.
  if (!EndsWith(name, ".txt")) return;
  const std::string rawName = RawCopyFileName(name);
  std::string problem;
  const std::optional<std::string> raw = ReadRegularFile(InFolder(folder, rawName), problem);
  if (!raw) {
    // A report without its raw copy (an older save, --no-raw, the disc's
    // README) is checked by its digest alone.
    if (problem != "missing") verdict.Problems.push_back(rawName + " " + problem);
    return;
  }
  const std::vector<int> sizes = SumSizesThatHold(*raw);
  if (sizes.empty()) {
    verdict.Problems.push_back("cannot be made again: the ECR's sum of " + rawName + " does not hold");
    return;
  }
  // Either size whose sum holds may be the ECR's: the report must be what
  // one of them makes.
  std::optional<std::string> firstRemade;
  std::string decodeProblem;
  // The sizes are tried from the back, 4 before 2, so when both decode and neither matches, the
  // 4-byte remake is the one compared for the difference.
  for (auto size = sizes.rbegin(); size != sizes.rend(); ++size) {
    std::string sizeProblem;
    const std::string remade = RemadeReport(*raw, *size, sizeProblem);
    if (!sizeProblem.empty()) {
      // Only the message of the last size that failed to decode is kept.
      decodeProblem = sizeProblem;
      continue;
    }
    if (remade == bytes) {
      verdict.Checked.push_back("the same as the report made again from " + rawName);
      return;
    }
    if (!firstRemade) firstRemade = remade;
  }
  // No size decoded at all, so there is nothing to compare against.
  if (!firstRemade) {
    verdict.Problems.push_back("cannot be made again from " + rawName + ": " + decodeProblem);
    return;
  }
  verdict.Problems.push_back("differs from the report made again from " + rawName + " at " +
                             FirstDifference(bytes, *firstRemade));
}

/// A name from SHA256SUMS that stays inside its folder.
bool StaysInFolder(const std::string& name) {
  // Rejects an empty or absolute name and any ".." part, even one that would lead back in, such as
  // "a/../b".
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

/// The verdict of one file against its manifest entry (`listed` null: not
/// listed, `manifestThere` false: no manifest at all).
TEvidenceVerdict CheckFile(const std::string& folder, const std::string& name, const std::string& shownName,
                           const support::TManifestEntry* listed, bool manifestThere) {
  TEvidenceVerdict verdict;
  verdict.Name = shownName;
  // Only manifest names are checked this way; unlisted names come from the folder listing.
  if (listed != nullptr && !StaysInFolder(name)) {
    verdict.Problems.push_back("its name in SHA256SUMS leads out of the folder");
    return verdict;
  }
  std::string problem;
  const std::optional<std::string> bytes = ReadRegularFile(InFolder(folder, name), problem);
  if (!bytes) {
    // A listed file that is missing gets its own message; other read problems are passed on as
    // they are.
    verdict.Problems.push_back(listed != nullptr && problem == "missing" ? "listed in SHA256SUMS but missing" : problem);
    return verdict;
  }
  // CheckByKind runs whatever the digest gave, so one verdict can hold a digest problem and a
  // remake result together.
  if (listed == nullptr) {
    verdict.Problems.push_back(manifestThere ? "not listed in SHA256SUMS" : "no SHA256SUMS beside it");
  } else if (support::Sha256Hex(*bytes) != listed->Digest) {
    verdict.Problems.push_back("its SHA-256 differs from SHA256SUMS");
  } else {
    verdict.Checked.push_back("SHA-256 as listed");
  }
  CheckByKind(folder, name, *bytes, verdict);
  return verdict;
}

/// The manifest of `folder`: its lines, or why there is none.
struct TFolderManifest {
  // There is true only when the manifest could be read; otherwise Problem says why and Lines stays
  // empty.
  bool There = false;
  std::string Problem;
  std::vector<support::TManifestLine> Lines;
};

TFolderManifest ReadFolderManifest(const std::string& folder) {
  TFolderManifest manifest;
  const std::optional<std::string> text = ReadRegularFile(support::ManifestPath(folder), manifest.Problem);
  if (!text) return manifest;
  manifest.There = true;
  manifest.Lines = support::SplitManifest(*text);
  return manifest;
}

}  // namespace

std::string TEvidenceVerdict::Line(const std::string& shownName) const {
  const auto joined = [](const std::vector<std::string>& parts) {
    std::string text;
    // Parts are joined with "; ", so {"a", "b"} gives "a; b".
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
  };
  std::string line = shownName + ": ";
  // "name: OK (c1; c2)", or "name: FAILED: p1; p2 (c1)" when there are problems.
  if (Ok()) return line + "OK" + (Checked.empty() ? std::string() : " (" + joined(Checked) + ")");
  line += "FAILED: " + joined(Problems);
  if (!Checked.empty()) line += " (" + joined(Checked) + ")";
  return line;
}

std::vector<TEvidenceVerdict> VerifyFolder(const std::string& folder) {
  std::vector<TEvidenceVerdict> verdicts;
  const TFolderManifest manifest = ReadFolderManifest(folder);
  std::set<std::string> listed;
  if (!manifest.There) {
    // A missing manifest is a verdict of its own; the scan then goes on and every file counts as
    // unlisted.
    verdicts.push_back({support::kManifestFileName, {manifest.Problem}, {}});
  }
  std::size_t lineNumber = 0;
  for (const support::TManifestLine& line : manifest.Lines) {
    ++lineNumber;
    if (!line.Entry) {
      // Blank lines and a lone "\r" pass silently, but they still count in lineNumber, so later
      // messages give the line's place in the file.
      if (line.Text.empty() || line.Text == "\r") continue;
      verdicts.push_back({std::string(support::kManifestFileName) + " line " + std::to_string(lineNumber),
                          {"not a check sum line"},
                          {}});
      continue;
    }
    if (!listed.insert(line.Entry->Name).second) continue;  // sha256sum checks it twice; once is enough here
    verdicts.push_back(CheckFile(folder, line.Entry->Name, line.Entry->Name, &*line.Entry, true));
  }
  // The reports and raw copies that the manifest does not list.
  std::vector<std::string> others;
  std::error_code error;
  // The error_code form never throws: a folder that cannot be listed ends the scan with no further
  // verdicts.
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Hidden names, the working file and names already checked through the manifest are passed
    // over.
    if (name.empty() || name.front() == '.' || name == kFiscalFileName || listed.count(name) != 0) continue;
    if (!EndsWith(name, ".txt") && !EndsWith(name, ".bin")) continue;
    std::error_code ignored;
    if (!entry->is_regular_file(ignored)) continue;
    others.push_back(name);
  }
  // The directory order is not fixed, so sorting keeps the verdicts in the same order on every
  // run.
  std::sort(others.begin(), others.end());
  for (const std::string& name : others) {
    verdicts.push_back(CheckFile(folder, name, name, nullptr, manifest.There));
  }
  return verdicts;
}

TEvidenceVerdict VerifyFile(const std::string& path) {
  const fs::path file(path);
  // A bare name such as "r.txt" gives an empty folder, so the manifest and the raw copy are looked
  // for in the current directory.
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string();
  const std::string name = file.filename().string();
  const TFolderManifest manifest = ReadFolderManifest(folder);
  const support::TManifestEntry* listed = nullptr;
  for (const support::TManifestLine& line : manifest.Lines) {
    // The first entry with the same file name counts; the verdict shows the path as it was given.
    if (line.Entry && line.Entry->Name == name) {
      listed = &*line.Entry;
      break;
    }
  }
  return CheckFile(folder, name, path, listed, manifest.There);
}

}  // namespace tallyra::app
