// Fuzz target: the decoding of received report bytes into the file name
// and the display lines, compared with a plain second model of the same
// rules; the file name must stay a plain name inside the chosen folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "app/EEmptyReport.h"
#include "app/ReportDecoding.h"

namespace {

using namespace tallyra::app;

std::vector<std::string> ModelLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string ModelDisplay(const std::string& line) {
  std::string text;
  for (const char c : line) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == 0x40) {
      text += ' ';
    } else if (b == 130 || b == 131 || b == 132) {
    } else if (b == 133) {
      text += " PL ";
    } else {
      text += c;
    }
  }
  text.resize(std::min<std::size_t>(text.size(), 255));
  for (char& c : text) c = ConvertEcrText(std::string(1, c))[0];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const std::vector<std::string> lines = ModelLines(input);
  FUZZ_CHECK(SplitReportLines(input) == lines);

  TDecodedReport report;
  report.Lines.push_back("left from before");
  try {
    DecodeReportStream(input, report);
  } catch (const EEmptyReport&) {
    // No display line: no line at all, or only the first and last.
    FUZZ_CHECK(lines.size() <= 2);
    FUZZ_CHECK(report.Lines.empty());
    FUZZ_CHECK(report.ReportFileName.empty() == lines.empty());
    return 0;
  }
  FUZZ_CHECK(lines.size() > 2);
  const std::string& name = report.ReportFileName;
  FUZZ_CHECK(name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0);
  for (const char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    FUZZ_CHECK(c != '/' && c != '\\' && b >= 0x20 && b != 0x7F);
  }
  FUZZ_CHECK(report.Lines.size() == lines.size() - 2);
  for (std::size_t i = 0; i < report.Lines.size(); ++i) {
    FUZZ_CHECK(report.Lines[i].size() <= MaxDisplayLineLength);
    FUZZ_CHECK(report.Lines[i] == ModelDisplay(lines[i + 1]));
  }
  return 0;
}
