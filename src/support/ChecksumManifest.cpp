/*
 * Keeps a folder's sha256sum-style checksum list up to date. RecordInManifest takes the folder's
 * lock file, reads the current text with ReadManifest and splits it with SplitManifest, which
 * parses each line through ParseManifestLine but keeps its raw text. It then rebuilds the text
 * with ManifestLine for the given entries and replaces the file through WriteFileAtomically.
 * ManifestLine's escaping and Unescape are inverses for backslash, line feed and carriage return.
 */
#include "support/ChecksumManifest.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "support/AtomicFile.h"
#include "support/FileLock.h"

namespace tallyra::support {

namespace {

// SHA-256 is 256 bits, which makes 64 hex digits of 4 bits each.
constexpr std::size_t kDigestLength = 64;

// Only these three characters force the escaped form; any other byte, tabs included, is written as
// it is.
bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// The name of an escaped line: "\\" "\n" "\r" back to their characters;
/// nullopt for any other backslash sequence.
std::optional<std::string> Unescape(std::string_view text) {
  std::string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    // A backslash at the very end has nothing to escape, so a name such as "ab\" rejects the whole
    // line.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\': name += '\\'; break;
      case 'n': name += '\n'; break;
      case 'r': name += '\r'; break;
      default: return std::nullopt;
    }
  }
  return name;
}

std::string InFolder(const std::string& folder, const char* name) {
  // An empty folder gives the bare name, relative to the current folder; both "out" and "out/"
  // give "out/SHA256SUMS".
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

int ReadManifest(const std::string& path, std::string& text) {
  text.clear();
  struct stat info {};
  // A missing manifest is no failure: `text` stays empty and the update starts from nothing.
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISREG(info.st_mode)) return 0;
  std::unique_ptr<FILE, decltype(&std::fclose)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!in) return errno;
  char buffer[16384];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) text.append(buffer, n);
  // The loop stops on end of file or on an error; ferror tells them apart, and EIO is used because
  // fread need not set errno.
  return std::ferror(in.get()) ? EIO : 0;
}

std::string ManifestLine(const TManifestEntry& entry) {
  if (!NeedsEscape(entry.Name)) return entry.Digest + "  " + entry.Name + "\n";
  std::string line = "\\" + entry.Digest + "  ";
  for (const char c : entry.Name) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      default: line += c;
    }
  }
  return line + "\n";
}

std::optional<TManifestEntry> ParseManifestLine(std::string_view line) {
  // The backslash is stripped first, so that the digest always starts at index 0 for the
  // fixed-position checks below.
  const bool escaped = !line.empty() && line.front() == '\\';
  if (escaped) line.remove_prefix(1);
  // 64 digits, a blank, a mode character and at least one name character make 67; blank lines and
  // short comments fail here.
  if (line.size() < kDigestLength + 3) return std::nullopt;
  TManifestEntry entry;
  for (std::size_t i = 0; i < kDigestLength; ++i) {
    const char c = line[i];
    if (!IsHexDigit(c)) return std::nullopt;
    // Folds 'B' to 'b', so a digest written in upper case compares equal to a lower-case one.
    entry.Digest += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  // Index 64 must be a blank; index 65 is a blank (text mode) or '*' (binary mode). The mode is
  // not kept, so ManifestLine writes the entry back with two blanks.
  if (line[kDigestLength] != ' ' || (line[kDigestLength + 1] != ' ' && line[kDigestLength + 1] != '*')) {
    return std::nullopt;
  }
  const std::string_view name = line.substr(kDigestLength + 2);
  if (escaped) {
    std::optional<std::string> unescaped = Unescape(name);
    if (!unescaped || unescaped->empty()) return std::nullopt;
    entry.Name = std::move(*unescaped);
  } else {
    entry.Name = std::string(name);
  }
  return entry;
}

std::vector<TManifestLine> SplitManifest(std::string_view text) {
  std::vector<TManifestLine> lines;
  while (!text.empty()) {
    // With no line feed, substr(0, npos) takes the rest. "a\n" gives one line, not two, because
    // the text is then empty; "a\n\nb" gives three, the middle one empty.
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The raw text is kept so that lines which parse as no entry are written back unchanged.
    lines.push_back({std::string(line), ParseManifestLine(line)});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string ManifestPath(const std::string& folder) { return InFolder(folder, kManifestFileName); }

TManifestUpdate RecordInManifest(const std::string& folder, const std::vector<TManifestEntry>& entries) {
  const std::string lockPath = InFolder(folder, kManifestLockName);
  // The lock lives until the function returns, so it covers both the read and the atomic replace.
  const TFileLock lock(lockPath);
  if (lock.Error() != 0) return {lock.Error(), lockPath};

  // Read, change and replace the manifest while the lock is held: another
  // program's update waits for this one and then sees its entries.
  const std::string path = ManifestPath(folder);
  std::string old;
  if (const int error = ReadManifest(path, old)) return {error, path};
  std::vector<TManifestLine> lines = SplitManifest(old);
  // Marks the entries already written in place of an existing line.
  std::vector<bool> placed(entries.size(), false);
  std::string text;
  for (const TManifestLine& line : lines) {
    std::size_t i = 0;
    while (i < entries.size() && !(line.Entry && line.Entry->Name == entries[i].Name)) ++i;
    if (i == entries.size()) {
      // Text has no line end, so one is added back; a last line that had none gains it.
      text += line.Text + "\n";
    } else if (!placed[i]) {
      text += ManifestLine(entries[i]);
      placed[i] = true;
    }  // a second line of the same name goes: the file has one digest
  }
  // Names that were not listed yet go at the end, in the caller's order.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!placed[i]) text += ManifestLine(entries[i]);
  }
  if (const int error = WriteFileAtomically(path, text)) return {error, path};
  return {};
}

}  // namespace tallyra::support
