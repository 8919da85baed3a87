/*
 * Keeps lines as one byte buffer plus each line's end offset: push_back appends the bytes and
 * records the new buffer size, and append shifts another store's ends by this buffer's size.
 */
#include "app/ReportLines.h"

#include <algorithm>

namespace tallyra::app {

// Sums the bytes first so reserve allocates each buffer once.
TReportLines::TReportLines(std::initializer_list<std::string_view> lines) {
  std::size_t bytes = 0;
  for (const std::string_view line : lines) bytes += line.size();
  reserve(lines.size(), bytes);
  for (const std::string_view line : lines) push_back(line);
}

TReportLines::TReportLines(const std::vector<std::string>& lines) {
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  reserve(lines.size(), bytes);
  for (const std::string& line : lines) push_back(line);
}

void TReportLines::reserve(std::size_t lines, std::size_t textBytes) {
  ends_.reserve(lines);
  bytes_.reserve(textBytes);
}

// For example, "ab" then "cde" gives bytes "abcde" and ends {2, 5}.
void TReportLines::push_back(std::string_view line) {
  bytes_.append(line);
  ends_.push_back(bytes_.size());
}

void TReportLines::append(const TReportLines& lines) {
  // Growing ends_ while iterating it would invalidate the loop, so it copies first.
  if (&lines == this) {
    const TReportLines copy = lines;
    append(copy);
    return;
  }
  // With "ab" stored, appended ends {3} become 5.
  const std::size_t offset = bytes_.size();
  bytes_.append(lines.bytes_);
  for (const std::size_t end : lines.ends_) ends_.push_back(offset + end);
}

void TReportLines::clear() {
  bytes_.clear();
  ends_.clear();
}

// Passing both ranges makes differing line counts compare false.
bool operator==(const TReportLines& lines, const std::vector<std::string>& expected) {
  return std::equal(lines.begin(), lines.end(), expected.begin(), expected.end(),
                    [](std::string_view a, const std::string& b) { return a == b; });
}

}  // namespace tallyra::app
