#include "app/ReportDecoding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "app/EEmptyReport.h"
#include "app/FormatText.h"
#include "link/CodeTables.h"

namespace tallyra::app {

namespace {

constexpr unsigned char kMarkerBlank = 0x40;  // "@"
constexpr unsigned char kMarkerPl = 133;      // becomes " PL "
// Room for a display line while it is written: " PL " may go just below
// the cut.
constexpr std::size_t kDisplayLineRoom = MaxDisplayLineLength + 4;

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// The report text: everything before the first zero byte.
std::string_view ReportText(std::string_view bytes) {
  const void* zero = std::memchr(bytes.data(), '\0', bytes.size());
  return zero == nullptr ? bytes : bytes.substr(0, static_cast<const char*>(zero) - bytes.data());
}

bool StopAsked(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

// Calls `onLine` with each line of `text` (no zero byte in it), in order,
// until `stop` (when given) is set; false when it stopped early. The next
// CR and the next LF are each looked for once and kept until the scan has
// passed them, so every byte is searched once whatever the line ends are.
template <typename OnLine>
bool ForEachLine(std::string_view text, OnLine onLine, const std::atomic<bool>* stop = nullptr) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const auto next = [end](const char* from, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found == nullptr ? end : static_cast<const char*>(found);
  };
  const char* cr = next(p, '\r');
  const char* lf = next(p, '\n');
  while (p < end) {
    if (StopAsked(stop)) return false;
    if (cr < p) cr = next(p, '\r');
    if (lf < p) lf = next(p, '\n');
    const char* lineEnd = std::min(cr, lf);
    onLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
    // CR LF is one line end.
    p = lineEnd == cr && lf == cr + 1 ? lf + 1 : lineEnd + 1;
  }
  return true;
}

std::size_t CountLines(std::string_view text, const std::atomic<bool>* stop = nullptr) {
  std::size_t lines = 0;
  ForEachLine(text, [&lines](std::string_view) { ++lines; }, stop);
  return lines;
}

// What a display line makes of each report byte: the marker handling and
// the map of code table 3 in one table.
struct TDisplayMap {
  enum Kind : unsigned char { Copy, Drop, Pl };
  std::array<char, 256> to{};
  std::array<Kind, 256> kind{};
  std::array<char, 4> pl{};  // " PL ", mapped
};

const TDisplayMap& DisplayMap() {
  static const TDisplayMap map = [] {
    const link::TCodeTable& table = link::CodeTableByNumber(ReportCodeTable);
    const auto convert = [&table](unsigned char c) { return static_cast<char>(table[c]); };
    TDisplayMap m;
    for (unsigned b = 0; b < 256; ++b) {
      m.to[b] = convert(static_cast<unsigned char>(b == kMarkerBlank ? ' ' : b));
      m.kind[b] = b >= 130 && b <= 132 ? TDisplayMap::Drop : b == kMarkerPl ? TDisplayMap::Pl : TDisplayMap::Copy;
    }
    m.pl = {convert(' '), convert('P'), convert('L'), convert(' ')};
    return m;
  }();
  return map;
}

// Marker handling, cut and map in one pass: the map works byte by byte, so
// mapping the marker's replacement as it is written is the same as mapping
// the whole text afterwards, and bytes past the cut are never looked at.
// Writes the display line to `text` (kDisplayLineRoom bytes) and returns
// its length.
std::size_t WriteDisplayLine(std::string_view line, char* text) {
  const TDisplayMap& map = DisplayMap();
  std::size_t size = 0;
  for (const char c : line) {
    if (size >= MaxDisplayLineLength) break;
    const auto byte = static_cast<unsigned char>(c);
    switch (map.kind[byte]) {
      case TDisplayMap::Copy: text[size++] = map.to[byte]; break;
      case TDisplayMap::Drop: break;
      case TDisplayMap::Pl:
        std::memcpy(text + size, map.pl.data(), map.pl.size());
        size += map.pl.size();
        break;
    }
  }
  return std::min(size, MaxDisplayLineLength);
}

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
  std::vector<std::string> lines;
  ForEachLine(ReportText(bytes), [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string DisplayLine(std::string_view line) {
  char text[kDisplayLineRoom];
  return std::string(text, WriteDisplayLine(line, text));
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
  const auto trim = [](std::string_view text) {
    while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
    return text;
  };
  // The first line is ECR text like the others: markers and the map as for
  // a display line (without its cut; the name is cut on disk), then trimmed
  // again, since the map makes blanks and control bytes of its own.
  const TDisplayMap& map = DisplayMap();
  std::string mapped;
  for (const char c : trim(firstLine)) {
    const auto byte = static_cast<unsigned char>(c);
    switch (map.kind[byte]) {
      case TDisplayMap::Copy: mapped += map.to[byte]; break;
      case TDisplayMap::Drop: break;
      case TDisplayMap::Pl: mapped.append(map.pl.data(), map.pl.size()); break;
    }
  }
  // With ".txt" added the name is never empty, "." or "..", so only the
  // separators and control bytes change.
  return MakeSafeFileName(std::string(trim(mapped)) + ".txt");
}

std::string FileNameStatusText(const std::string& reportFileName) {
  return FormatText("File name: %s", {reportFileName});
}

bool DecodeReportStream(std::string_view bytes, TDecodedReport& report, const std::atomic<bool>* stop) {
  report.ReportFileName.clear();
  report.Lines.clear();
  report.ZeroByteAt.reset();
  report.BytesAfterZero = 0;

  // One pass to count, one to decode: the lines go straight into a store
  // of the right size, with no copy of the text in between. A display line
  // is never longer than its report line but for its " PL " markers, each
  // three bytes longer than the byte it stands for, so the text's size and
  // three bytes a marker are room enough: the store never grows, which
  // would hold the old and the new store (and the bytes) at once.
  const std::string_view text = ReportText(bytes);
  if (text.size() < bytes.size()) {
    report.ZeroByteAt = text.size();
    report.BytesAfterZero = bytes.size() - text.size() - 1;
  }
  const std::size_t count = CountLines(text, stop);
  if (StopAsked(stop)) return false;
  if (count == 0) {
    throw EEmptyReport(report.ZeroByteAt ? "it begins with a zero byte." : "it is empty.");
  }
  std::size_t index = 0;
  if (count > 2) {
    const auto markers = static_cast<std::size_t>(std::count(text.begin(), text.end(), static_cast<char>(kMarkerPl)));
    report.Lines.reserve(count - 2, text.size() + 3 * markers);
  }
  char display[kDisplayLineRoom];
  const bool whole = ForEachLine(
      text,
      [&](std::string_view line) {
        if (index == 0) {
          report.ReportFileName = ReportFileNameFromLine(line);
        } else if (index + 1 < count) {
          report.Lines.push_back(std::string_view(display, WriteDisplayLine(line, display)));
        }
        ++index;
      },
      stop);
  if (!whole) return false;
  if (count <= 2) {
    throw EEmptyReport(count == 1 ? "it has only its first line." : "it has only its first and last lines.");
  }
  return true;
}

std::optional<std::string> ZeroByteNotice(const TDecodedReport& report, const std::string& keptIn) {
  if (!report.ZeroByteAt) return std::nullopt;
  return FormatText("The report has a zero byte at offset %s; the %s bytes after it are not shown (\"%s\" keeps them).",
                    {std::to_string(*report.ZeroByteAt), std::to_string(report.BytesAfterZero), keptIn});
}

bool DecodeReportStream(const reader::TMemoryStream& stream, TDecodedReport& report, const std::atomic<bool>* stop) {
  const std::string& bytes = stream.Bytes();
  const std::size_t from = stream.Position() < bytes.size() ? stream.Position() : bytes.size();
  return DecodeReportStream(std::string_view(bytes).substr(from), report, stop);
}

}  // namespace tallyra::app
