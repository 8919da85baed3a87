/*
 * Tests turning the ECR's report bytes into text. ConvertEcrText maps each byte through the
 * ECR-to-PC table, SplitReportLines cuts the bytes at line ends and at a zero byte, and
 * DisplayLine prepares one line for the window. DecodeReportStream ties these together: the first
 * line becomes the file name, the last is dropped, and the lines between are kept. Further cases
 * cover the EEmptyReport messages and the report's state after them, the zero-byte notice, a stop
 * flag, decoding from a stream's position, file-name sanitizing and FormatText's placeholders.
 */
#include "app/ReportDecoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "app/EEmptyReport.h"
#include "app/FormatText.h"

namespace tallyra::app {
namespace {

using Lines = std::vector<std::string>;

// The ECR-to-PC map written out range by range, independently of the
// code table that the decoding uses.
unsigned char ExpectedMap(unsigned c) {
  // The bytes with their own mapping are checked first, so they win over the ranges below.
  switch (c) {
    case 0x24: case 0x26: return 0xA5;
    case 0x27: return 0xAF;
    case 0x28: return 0xCA;
    case 0x29: return 0xA3;
    case 0x5B: return 0xC6;
    case 0x5C: return 0xD1;
    case 0x5D: return 0xD3;
    case 0x5E: return 0x8C;
    case 0x5F: return 0x8F;
    case 0xA4: case 0xA7: case 0xA8: case 0xA9: case 0xE0: return 0x20;
    default: break;
  }
  // Bytes up to 0x5A pass unchanged and 0x60..0x7F become a blank. From 0x80 to 0xDF a byte drops
  // by 0x80, and from 0xE0 up by 0xA0, so 0xA5 gives 0x25 and 0xE1 gives 0x41.
  if (c <= 0x5A) return static_cast<unsigned char>(c);
  if (c <= 0x7F) return 0x20;
  if (c <= 0xDF) return static_cast<unsigned char>(c - 0x80);
  return static_cast<unsigned char>(c - 0xA0);
}

TEST(ConvertEcrTextTest, MapsEveryByteAsTheReportMapSays) {
  std::string all;
  // Each byte value appears once, and the output must stay 256 long, because the map gives one
  // byte for one byte.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string converted = ConvertEcrText(all);
  ASSERT_EQ(converted.size(), 256u);
  for (unsigned c = 0; c < 256; ++c) {
    EXPECT_EQ(static_cast<unsigned char>(converted[c]), ExpectedMap(c)) << "byte " << c;
  }
  EXPECT_EQ(ConvertEcrText(""), "");
  // The notes of the map: 0xA5/0xA6 give % and &, 0xDB..0xDF the plain characters.
  EXPECT_EQ(ConvertEcrText("\xA5\xA6\xDB\xDF"), "%&[_");
}

struct SplitCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

class SplitReportLinesTest : public ::testing::TestWithParam<SplitCase> {};

// CR, LF or CRLF each end a line, and an LF followed by a CR counts as two ends with an empty line
// between. A final line without an end still counts. A zero byte ends the text, and one at the
// start leaves no lines. Bytes above 0x7F are kept unmapped.
TEST_P(SplitReportLinesTest, SplitsAsTheLineRuleSays) {
  EXPECT_EQ(SplitReportLines(GetParam().bytes), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitReportLinesTest,
    ::testing::Values(SplitCase{"CrLf", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
                      SplitCase{"CrAlone", "a\rb\rc\r", {"a", "b", "c"}},
                      SplitCase{"LfAlone", "a\nb\nc\n", {"a", "b", "c"}},
                      SplitCase{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"EmptyLinesCount", "a\r\n\r\n\nb", {"a", "", "", "b"}},
                      SplitCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
                      SplitCase{"OnlyALineEnd", "\r\n", {""}},
                      SplitCase{"Empty", "", {}},
                      SplitCase{"ZeroFirst", std::string("\0a\r\nb", 5), {}},
                      SplitCase{"ZeroEndsText", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
                      SplitCase{"HighBytesKept", "\x85\xFF\r\n", {"\x85\xFF"}}),
    [](const auto& info) { return std::string(info.param.name); });

// NR01 is the first line and gives NR01.txt, and END, the last line, is dropped. In the middle
// line each "@" becomes a blank and 0x85 expands to " PL ", giving 4+2+5+4 = 15 characters. 0x29
// maps to 0xA3.
TEST(DecodeReportStreamTest, WorkedExample) {
  const std::string bytes = "NR01\r\nSUMA@@12.50\x85\r\n\x29ODZ\r\nEND\r\n";
  TDecodedReport report;
  DecodeReportStream(bytes, report);
  EXPECT_EQ(report.ReportFileName, "NR01.txt");
  EXPECT_EQ(FileNameStatusText(report.ReportFileName), "File name: NR01.txt");
  ASSERT_EQ(report.Lines.size(), 2u);
  EXPECT_EQ(report.Lines[0], "SUMA  12.50 PL ");
  EXPECT_EQ(report.Lines[0].size(), 15u);
  EXPECT_EQ(report.Lines[1], "\xA3ODZ");
}

struct FailureCase {
  const char* name;
  std::string bytes;
  std::string message;   // what the error says
  const char* fileName;  // ReportFileName afterwards
};

class DecodeFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A report without display lines is an error that says so; nothing is left
// to save.
TEST_P(DecodeFailureTest, AReportWithoutDisplayLinesSaysSo) {
  // The report starts with an old name and old lines. After the error its Lines are empty. The
  // name is empty when no first line was read, and the new name once one was.
  const FailureCase& c = GetParam();
  TDecodedReport report;
  report.ReportFileName = "old.txt";
  report.Lines = {"old"};
  try {
    DecodeReportStream(c.bytes, report);
    FAIL() << "no error";
  } catch (const EEmptyReport& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
  EXPECT_EQ(report.ReportFileName, c.fileName);
  EXPECT_TRUE(report.Lines.empty());
}

// The message names the case: an empty stream, a zero byte first, only a first line (with or
// without its end), or only a first and a last line.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecodeFailureTest,
    ::testing::Values(
        FailureCase{"EmptyStream", "", "The report holds no lines: it is empty.", ""},
        FailureCase{"ZeroByteFirst", std::string("\0NR01\r\nx\r\nEND", 13),
                    "The report holds no lines: it begins with a zero byte.", ""},
        FailureCase{"OneLine", "NR01\r\n", "The report holds no lines: it has only its first line.", "NR01.txt"},
        FailureCase{"OneLineWithoutEnd", "NR01", "The report holds no lines: it has only its first line.", "NR01.txt"},
        FailureCase{"TwoLines", "NR01\r\nEND\r\n", "The report holds no lines: it has only its first and last lines.",
                    "NR01.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeReportStreamTest, AZeroByteIsFoundAndSaidWithTheBytesAfterIt) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> notice;
  };
  // Offsets count from the first byte. In the middle case N, CR, LF, A, CR, LF, B, CR, LF, C fill
  // offsets 0..9, so the zero is at 10, and 17-10-1 leaves 6 bytes after it. A trailing zero at 9
  // of 10 leaves 0.
  const std::vector<Case> cases = {
      {"none", "N\r\nA\r\nE\r\n", std::nullopt},
      {"in the middle", std::string("N\r\nA\r\nB\r\nC\0D\r\nE\r\n", 17),
       "The report has a zero byte at offset 10; the 6 bytes after it are not shown (\"Fiscal.bin\" keeps them)."},
      {"last", std::string("N\r\nA\r\nE\r\n\0", 10),
       "The report has a zero byte at offset 9; the 0 bytes after it are not shown (\"Fiscal.bin\" keeps them)."},
      {"first", std::string("\0NR01\r\nx\r\nEND", 13),
       "The report has a zero byte at offset 0; the 12 bytes after it are not shown (\"Fiscal.bin\" keeps them)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDecodedReport report;
    try {
      // The "first" case throws EEmptyReport, yet the report must still hold the zero byte's
      // position for the notice.
      DecodeReportStream(c.bytes, report);
    } catch (const EEmptyReport&) {
    }
    EXPECT_EQ(ZeroByteNotice(report, "Fiscal.bin"), c.notice);
  }
}

// The text ends at the zero byte, so "C" is the last line and is dropped as END would be. "D" and
// "E" are never read.
TEST(DecodeReportStreamTest, ZeroByteEndsTheReportAndTheLineBeforeItIsDropped) {
  TDecodedReport report;
  DecodeReportStream(std::string("N\r\nA\r\nB\r\nC\0D\r\nE\r\n", 17), report);
  EXPECT_EQ(report.Lines, (Lines{"A", "B"}));
}

TEST(DecodeReportStreamTest, LineEndsOfEachKindGiveTheSameLines) {
  for (const std::string eol : {"\r\n", "\r", "\n"}) {
    TDecodedReport report;
    // END has no line end here, and it is still the line that is dropped.
    DecodeReportStream("N" + eol + "A" + eol + "B" + eol + "END", report);
    EXPECT_EQ(report.Lines, (Lines{"A", "B"})) << "line end " << static_cast<int>(eol[0]);
  }
}

// The first line is ECR text like the display lines: the same markers and
// map, so the name reads as the window would show the line.
TEST(DecodeReportStreamTest, FileNameIsTrimmedAndReadLikeTheReportsLines) {
  // Blanks and control bytes around the name are trimmed, and an empty or all-blank line still
  // gives ".txt".
  const struct {
    std::string firstLine;
    const char* fileName;
  } cases[] = {
      {"   ", ".txt"},
      {"", ".txt"},
      {" \t\x01 NR@A$ \x1F\x20", "NR A\xA5.txt"},  // "@" a blank, "$" capital A with ogonek
      {"RAPORT PE)NY", "RAPORT PE\xA3NY.txt"},        // ")" capital L with stroke
      {"\xA4\x85X", "PL X.txt"},                     // 0xA4 a blank, 0x85 " PL ", then trimmed
      {"@@NR\x82\x83\x84", "NR.txt"},                 // marker blanks trimmed, markers dropped
      {"A\x9B" "B", "A_B.txt"},                        // 0x9B maps to ESC: made safe
  };
  for (const auto& c : cases) {
    TDecodedReport report;
    DecodeReportStream(c.firstLine + "\r\nx\r\nEND", report);
    EXPECT_EQ(report.ReportFileName, c.fileName) << c.firstLine;
  }
}

// An interrupt during the decoding of a long report: a set flag ends it
// before the next line, and the report is said to be incomplete; a flag
// that stays clear changes nothing.
TEST(DecodeReportStreamTest, AStopFlagEndsTheDecodingBeforeTheNextLine) {
  const std::string bytes = "NAME\r\nA\r\nB\r\nEND\r\n";
  struct Case {
    const char* name;
    bool stop;
    bool whole;
    Lines lines;
  };
  // A flag that is already set stops the decoding before the first display line: the result is
  // false and no lines are kept.
  const Case cases[] = {{"stop set", true, false, {}}, {"stop clear", false, true, {"A", "B"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::atomic<bool> stop{c.stop};
    TDecodedReport report;
    EXPECT_EQ(DecodeReportStream(bytes, report, &stop), c.whole);
    EXPECT_EQ(report.Lines, c.lines);
    // The string and stream overloads must agree for both states of the flag.
    const reader::TMemoryStream stream(bytes);
    EXPECT_EQ(DecodeReportStream(stream, report, &stop), c.whole);
    EXPECT_EQ(report.Lines, c.lines);
  }
  // Without a flag the whole is decoded.
  TDecodedReport report;
  // Without a flag pointer the whole report is decoded and the result is true.
  EXPECT_TRUE(DecodeReportStream(bytes, report));
  EXPECT_EQ(report.Lines, (Lines{"A", "B"}));
}

// Decoding begins at position 7, past "skipped", and the stream is put back at 7 afterwards.
TEST(DecodeReportStreamTest, DecodesTheStreamFromItsPosition) {
  reader::TMemoryStream stream("skippedNR02\r\nA\r\nEND\r\n");
  stream.SetPosition(7);
  TDecodedReport report;
  DecodeReportStream(stream, report);
  EXPECT_EQ(report.ReportFileName, "NR02.txt");
  EXPECT_EQ(report.Lines, (Lines{"A"}));
  EXPECT_EQ(stream.Position(), 7u);
}

struct DisplayCase {
  const char* name;
  std::string line;
  std::string shown;
};

class DisplayLineTest : public ::testing::TestWithParam<DisplayCase> {};

// The markers 0x82..0x84 are removed, 0x85 expands to " PL " unmapped, the rest is mapped and the
// line is cut to 255 characters. In the cut cases the length is counted after the removal and the
// expansion: 70 × 4 = 280 characters are cut to 255, and of 254 A's and two 0x29 only the first
// 0x29 stays, mapped to 0xA3.
TEST_P(DisplayLineTest, HandlesMarkersCutsAndMaps) { EXPECT_EQ(DisplayLine(GetParam().line), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayLineTest,
    ::testing::Values(
        DisplayCase{"AtBecomesBlank", "A@B", "A B"},
        DisplayCase{"MarkersRemoved", "A\x82\x83\x84" "B", "AB"},
        DisplayCase{"PlMarkerNotMapped", "\x85", " PL "},
        DisplayCase{"LowerCaseShowsAsBlanks", "abz{", "    "},
        DisplayCase{"NationalLetters", "$&'()[\\]^_", "\xA5\xA5\xAF\xCA\xA3\xC6\xD1\xD3\x8C\x8F"},
        DisplayCase{"LongLineCut", std::string(300, 'A'), std::string(255, 'A')},
        DisplayCase{"CutAfterRemoval", std::string(100, '\x82') + std::string(255, 'B'), std::string(255, 'B')},
        DisplayCase{"CutAfterExpansion", std::string(70, '\x85'), [] {
                      std::string s;
                      for (int i = 0; i < 70; ++i) s += " PL ";
                      return s.substr(0, 255);
                    }()},
        DisplayCase{"CutBeforeMap", std::string(254, 'A') + "\x29\x29", std::string(254, 'A') + "\xA3"}),
    [](const auto& info) { return std::string(info.param.name); });

// "/", "\", control bytes and 0x7F each become "_", and ".", ".." and the empty name are replaced
// too, so none of these can name the folder or its parent. Other dots and bytes above 0x7F stay.
TEST(MakeSafeFileNameTest, KeepsNamesInsideTheFolder) {
  const struct {
    std::string name;
    const char* safe;
  } cases[] = {
      {"NR01.txt", "NR01.txt"},
      {"../../etc/passwd.txt", ".._.._etc_passwd.txt"},
      {"..\\..\\boot.ini", ".._.._boot.ini"},
      {"/abs.txt", "_abs.txt"},
      {"a\tb\x7F" "c\x1F.txt", "a_b_c_.txt"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"...txt", "...txt"},
      {"\xA5 \xCA @%s.txt", "\xA5 \xCA @%s.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeSafeFileName(c.name), c.safe) << c.name;
}

TEST(DecodeReportStreamTest, DeviceFileNameCannotLeaveTheFolder) {
  TDecodedReport report;
  // "\\" is capital N with acute in the ECR's text, "/" stays a separator.
  DecodeReportStream("  ../X/..\\Y\x01Z  \r\nx\r\nEND", report);
  // The blanks around the name are trimmed and "/" becomes "_". "\" maps to 0xD1 before the
  // sanitizing and so is kept, and 0x01 becomes "_".
  EXPECT_EQ(report.ReportFileName, ".._X_..\xD1Y_Z.txt");
}

// %s and %d take the values in order, one value each, and inserted values are not scanned again.
// %% gives %, while an unknown %x, a lone trailing % and a placeholder with no value left stay as
// they are.
TEST(FormatTextTest, FillsPlaceholdersOnceAndInOrder) {
  EXPECT_EQ(FormatText("Unable to write to %s", {"/a/%s%d/p.ini"}), "Unable to write to /a/%s%d/p.ini");
  EXPECT_EQ(FormatText("\"%s\". %s", {"%s", "reason"}), "\"%s\". reason");
  EXPECT_EQ(FormatText("(%d) 100%% %x", {"-1"}), "(-1) 100% %x");
  EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and %s");
  EXPECT_EQ(FormatText("end %", {}), "end %");
}

}  // namespace
}  // namespace tallyra::app
