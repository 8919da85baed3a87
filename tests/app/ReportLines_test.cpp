/*
 * Tests that TReportLines gives back every line exactly as it was added, whether it was filled by
 * push_back, built from a vector, appended to or cleared. ExpectHolds checks each way of reading
 * the store against a vector: size, empty, indexing, TextSize, iteration and equality. The last
 * test runs a report through DecodeReportStream so that the decoded lines outgrow the raw bytes,
 * and checks that the store still returns them intact.
 */
#include "app/ReportLines.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/ReportDecoding.h"

namespace tallyra::app {
namespace {

using Lines = std::vector<std::string>;

// Builds the text of one piece repeated many times; for example, Repeat(" PL ", 60) is 240
// characters.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// What the store gives back, line by line, through every way of reading it.
void ExpectHolds(const TReportLines& store, const Lines& expected) {
  // ASSERT rather than EXPECT, because the loop below indexes the store up to expected.size(), so
  // a size mismatch must stop the check first.
  ASSERT_EQ(store.size(), expected.size());
  EXPECT_EQ(store.empty(), expected.empty());
  std::size_t text = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(store[i], expected[i]) << "line " << i;
    text += expected[i].size();
  }
  // TextSize counts only the bytes of the lines, with no line ends: {"a", "", "bc"} gives 3.
  EXPECT_EQ(store.TextSize(), text);
  EXPECT_EQ(Lines(store.begin(), store.end()), expected);
  EXPECT_EQ(std::distance(store.begin(), store.end()), static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_TRUE(store == expected);
}

TEST(ReportLinesTest, KeepsEveryLineAsItWasAdded) {
  // The cases set an empty store against one empty line, and include a NUL inside a line and a
  // 255-character line.
  const Lines cases[] = {
      {},
      {""},
      {"", "", ""},
      {"SUMA  12.50 PL ", "", "\xA3ODZ", std::string("a\0b", 3)},
      {std::string(255, 'x'), "y"},
  };
  for (const Lines& lines : cases) {
    SCOPED_TRACE(lines.size());
    TReportLines pushed;
    for (const std::string& line : lines) pushed.push_back(line);
    ExpectHolds(pushed, lines);
    ExpectHolds(TReportLines(lines), lines);
    EXPECT_EQ(pushed, TReportLines(lines));
  }
}

TEST(ReportLinesTest, ComparesLineByLineNotByText) {
  const TReportLines store{"ab", "c"};
  EXPECT_EQ(store, (Lines{"ab", "c"}));
  EXPECT_EQ((Lines{"ab", "c"}), store);
  EXPECT_NE(store, (Lines{"a", "bc"}));
  EXPECT_NE(store, (Lines{"abc"}));
  EXPECT_NE(store, (Lines{"ab", "c", ""}));
  EXPECT_NE(store, (TReportLines{"a", "bc"}));
  EXPECT_NE(TReportLines{}, TReportLines{""});
}

TEST(ReportLinesTest, AppendAndClear) {
  TReportLines store{"a", ""};
  store.append(TReportLines{"bc", "d"});
  ExpectHolds(store, {"a", "", "bc", "d"});
  // Appending the store to itself must give each of its lines twice, in order.
  store.append(store);
  ExpectHolds(store, {"a", "", "bc", "d", "a", "", "bc", "d"});
  store.clear();
  ExpectHolds(store, {});
  store.push_back("e");
  ExpectHolds(store, {"e"});
}

TEST(ReportLinesTest, GrowsPastWhatWasReserved) {
  TReportLines store;
  // A reserve far below the 1000 lines of 0 to 6 characters pushed next forces the store to grow.
  store.reserve(1, 2);
  Lines expected;
  for (int i = 0; i < 1000; ++i) {
    expected.push_back(std::string(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26)));
    store.push_back(expected.back());
  }
  ExpectHolds(store, expected);
}

// Lines full of the " PL " marker are longer displayed than received, so
// the decoded text outgrows the room the decoding sets aside.
TEST(ReportLinesTest, DecodingLinesLongerThanTheReportGivesTheSameLines) {
  const std::string markers(60, '\x85');
  const std::string body[] = {markers, "A@B", markers + markers + markers + markers + markers, ""};
  std::string report = "NR01\r\n";
  for (const std::string& line : body) report += line + "\r\n";
  report += "END\r\n";
  TDecodedReport decoded;
  DecodeReportStream(report, decoded);
  // Each marker shows as " PL "; "@" as a blank; a line is cut at 255
  // characters once its markers are shown.
  const Lines expected = {Repeat(" PL ", 60), "A B", Repeat(" PL ", 63) + " PL", ""};
  ExpectHolds(decoded.Lines, expected);
  EXPECT_EQ(decoded.Lines[0].size(), 240u);
  // Five runs of markers would show 1200 characters; the cut at 255 keeps 63 whole " PL " pieces
  // (252 characters) plus " PL".
  EXPECT_EQ(decoded.Lines[2].size(), 255u);
  EXPECT_GT(decoded.Lines.TextSize(), report.size());
}

}  // namespace
}  // namespace tallyra::app
