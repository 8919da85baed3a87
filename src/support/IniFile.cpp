/*
 * Reads and writes key=value entries of an INI file, reparsing the whole file on every call.
 * ParseLines splits the text into classified lines whose views point into that text. FindSection
 * and FindKey then locate a section and key, comparing names without regard to ASCII case. Reads
 * fall back to the caller's default on any failure. Writes are serialized within the process by
 * one mutex; they splice the change into the original text, so comments, line ends and a byte
 * order mark survive, and replace the file through WriteFileAtomically.
 */
#include "support/IniFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "support/AtomicFile.h"
#include "support/TextLineEnd.h"

namespace tallyra::support {

namespace {

// Line-end characters are not blanks here because lines are already split at them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are folded; bytes of 0x80 and above must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

enum class LineKind { Other, Section, Entry };

/// One line of the file: its text without the line end, where the line
/// end stops, and what the line holds.
struct Line {
  // Byte offsets into the content, used by WriteString to splice text in place.
  std::size_t begin = 0;
  std::size_t end = 0;   // end of the text, start of the line end
  std::size_t next = 0;  // start of the next line
  LineKind kind = LineKind::Other;
  std::string_view name;   // section name or key, trimmed
  std::string_view value;  // entry value, trimmed
};

/// Splits `content` into lines ended by CR LF, LF or CR and classifies
/// each. The views point into `content`.
std::vector<Line> ParseLines(const std::string& content) {
  std::vector<Line> lines;
  // A UTF-8 byte-order mark, which many editors write, is no part of the
  // first line; it stays in the file when a value is written.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Skipping the mark lets a "[Section]" on the first line be recognised; its bytes lie before the
  // first line's begin, so a write copies them unchanged.
  std::size_t pos = std::string_view(content).substr(0, kByteOrderMark.size()) == kByteOrderMark
                        ? kByteOrderMark.size()
                        : 0;
  while (pos < content.size()) {
    Line line;
    line.begin = pos;
    std::size_t end = pos;
    while (end < content.size() && content[end] != '\r' && content[end] != '\n') ++end;
    line.end = end;
    if (end < content.size()) {
      // CR LF counts as one line end and a lone CR or LF as one: in "a\r\nb", line "a" has end 1
      // and next 3.
      end += (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1;
    }
    line.next = end;
    pos = end;

    const std::string_view text = Trim(std::string_view(content).substr(line.begin, line.end - line.begin));
    // A line starting with '[' but lacking ']' is neither a header nor an entry; text after the
    // ']' is ignored.
    if (!text.empty() && text.front() == '[') {
      const auto close = text.find(']');
      if (close != std::string_view::npos) {
        line.kind = LineKind::Section;
        line.name = Trim(text.substr(1, close - 1));
      }
    } else if (!text.empty() && text.front() != ';') {
      const auto eq = text.find('=');
      if (eq != std::string_view::npos) {
        line.kind = LineKind::Entry;
        line.name = Trim(text.substr(0, eq));
        line.value = Trim(text.substr(eq + 1));
      }
    }
    lines.push_back(line);
  }
  return lines;
}

/// Where a section's lines lie: the header's index and the index after its
/// last line (the next header or the end of the file).
struct SectionRange {
  // Indices into the line list, not byte offsets.
  std::size_t header;
  std::size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view section) {
  // Only the first section of a name is found, so a repeated section's keys are never read or
  // written.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) {
      std::size_t end = i + 1;
      while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
      return SectionRange{i, end};
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionRange range, std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (lines[i].kind == LineKind::Entry && SameName(lines[i].name, key)) return i;
  }
  return std::nullopt;
}

/// Reads the whole file. Returns 0, or the errno value of the failure.
int ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return errno;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
  // fread need not set errno, so EIO stands in when it is 0.
  if (std::ferror(file.get())) return errno != 0 ? errno : EIO;
  return 0;
}

/// The line end the file already uses; the platform's for a new file.
std::string LineEndOf(const std::string& content) {
  const auto pos = content.find_first_of("\r\n");
  // A file without any line end (empty, or a single line) gets the platform's.
  if (pos == std::string::npos) return TextLineEnd();
  if (content[pos] == '\n') return "\n";
  // A CR that is not followed by LF marks a file with CR line ends.
  return (pos + 1 < content.size() && content[pos + 1] == '\n') ? "\r\n" : "\r";
}

bool HasAny(const std::string& text, std::string_view bytes) {
  return text.find_first_of(bytes.data(), 0, bytes.size()) != std::string::npos;
}

/// One read-modify-write of a file at a time within the process.
std::mutex& WriteMutex() {
  // A static local gives every TIniFile one mutex, whatever file it names; it does not exclude
  // other processes.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  std::string content;
  // An unreadable or missing file yields the default, just as a missing key does.
  if (ReadWholeFile(fileName_, content) != 0) return def;
  const std::vector<Line> lines = ParseLines(content);
  const auto range = FindSection(lines, Trim(section));
  if (!range) return def;
  const auto index = FindKey(lines, *range, Trim(key));
  if (!index) return def;
  // The value is cut to IniMaxValueLength characters.
  return std::string(lines[*index].value.substr(0, IniMaxValueLength));
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t def) const {
  std::int32_t value = 0;
  // Empty or malformed text yields `def`.
  return ParseIniInteger(ReadString(section, key, std::string()), value) ? value : def;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  using namespace std::string_view_literals;
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  // Rejects what would read back differently after a reparse: a line end would split the line, ']'
  // would end the header early, '=' would split the key, and a key starting with '[' or ';' would
  // read as a header or comment. The "sv" literals keep the NUL byte in the set.
  if (sectionName.empty() || keyName.empty() || HasAny(section, "\r\n\0]"sv) ||
      HasAny(key, "\r\n\0="sv) || keyName.front() == '[' || keyName.front() == ';' ||
      HasAny(value, "\r\n\0"sv)) {
    errno = EINVAL;
    return false;
  }

  // Held across the read and the write, so two threads updating the file never lose each other's
  // change.
  std::lock_guard<std::mutex> lock(WriteMutex());
  std::string content;
  // A missing file counts as empty; the write below then creates it.
  if (int error = ReadWholeFile(fileName_, content); error != 0 && error != ENOENT) {
    errno = error;
    return false;
  }
  const std::vector<Line> lines = ParseLines(content);
  const std::string eol = LineEndOf(content);
  const std::string entry = std::string(keyName) + "=" + value;

  std::string updated;
  if (const auto range = FindSection(lines, sectionName)) {
    if (const auto index = FindKey(lines, *range, keyName)) {
      // Replace the entry's text, keeping the key as the file spells it.
      const Line& line = lines[*index];
      // Leading blanks and the spacing around '=' are dropped, but the original line end is kept:
      // "  Width = 5" becomes "Width=7".
      updated = content.substr(0, line.begin) + std::string(line.name) + "=" + value +
                content.substr(line.end);
    } else {
      // Add the key after the section's last non-blank line.
      std::size_t last = range->header;
      for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (!Trim(std::string_view(content).substr(lines[i].begin, lines[i].end - lines[i].begin)).empty()) {
          last = i;
        }
      }
      const Line& after = lines[last];
      // Only a last line without a line end has next equal to end; it gets a line end before the
      // new entry.
      const bool ended = after.next > after.end;
      updated = content.substr(0, after.next) + (ended ? "" : eol) + entry + eol + content.substr(after.next);
    }
  } else {
    updated = content;
    if (!updated.empty()) {
      // The file is ended with a line end, and a blank line is added unless the last line is
      // already blank, to set the new section apart.
      if (updated.back() != '\n' && updated.back() != '\r') updated += eol;
      const Line& last = lines.back();
      if (!Trim(std::string_view(content).substr(last.begin, last.end - last.begin)).empty()) updated += eol;
    }
    updated += "[" + std::string(sectionName) + "]" + eol + entry + eol;
  }

  if (int error = WriteFileAtomically(fileName_, updated, true); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
  return WriteString(section, key, std::to_string(value));
}

bool ParseIniInteger(const std::string& text, std::int32_t& value) {
  // Hex takes up to 32 bits and wraps into the signed range: "0xFFFFFFFF" gives -1.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t number = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      number = number * 16 + static_cast<std::uint64_t>(digit);
      // Checked at each digit, so the 64-bit sum can never overflow however many digits follow.
      if (number > std::numeric_limits<std::uint32_t>::max()) return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    return true;
  }
  std::size_t pos = 0;
  bool negative = false;
  // At most one sign; a sign alone or an empty text fails just below.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos == text.size()) return false;
  std::int64_t number = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
    // Allowing 2147483648 lets "-2147483648" parse; as a positive value it is rejected after the
    // sign is applied.
    if (number > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
  }
  if (negative) number = -number;
  if (number > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace tallyra::support
