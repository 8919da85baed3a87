/*
 * Tests the strings file reader. StringsFilePath places Strings.ini in the program's folder.
 * TStringsFile::Text finds a section and key without regard to case and gives the built-in text
 * when the file or key is missing. Unquoted values are trimmed, and a leading byte-order mark is
 * skipped. PortMessageTexts builds the numbered port messages from the fmMain section.
 */
#include "i18n/StringsFile.h"

#include <gtest/gtest.h>

#include <string>

#include "common/TempDir.h"
#include "support/ProgramPath.h"

namespace tallyra::i18n {
namespace {

using testing::TempDir;

class StringsFileTest : public ::testing::Test {
 protected:
  // Each test ends by passing an empty path to OverrideProgramPath, so each test starts from the
  // same setting whatever the one before it set.
  ~StringsFileTest() override { support::OverrideProgramPath(""); }
  TempDir dir;
};

TEST_F(StringsFileTest, TheFileIsBesideTheProgram) {
  // Only the folder of the program path counts, for the free function and a default-constructed
  // TStringsFile alike.
  support::OverrideProgramPath(dir.File("tallyra-cli"));
  EXPECT_EQ(StringsFilePath(), dir.File("Strings.ini"));
  EXPECT_EQ(TStringsFile().FileName(), dir.File("Strings.ini"));
}

TEST_F(StringsFileTest, MissingFileOrKeyGivesTheBuiltInTextAndAnEmptyValueIsKept) {
  EXPECT_EQ(TStringsFile(dir.File("none.ini")).Text("fmMain", "btnExit", "Exit"), "Exit");
  // An empty value comes back empty instead of the default. "btnSave = Zapisz " loses its blanks
  // and is found as FMMAIN and btnsave.
  const TStringsFile strings(dir.Write("Strings.ini", "[fmMain]\r\nbtnExit=\r\nbtnSave = Zapisz \r\n"));
  EXPECT_EQ(strings.Text("fmMain", "btnExit", "Exit"), "");
  EXPECT_EQ(strings.Text("FMMAIN", "btnsave", "Save"), "Zapisz");
  EXPECT_EQ(strings.Text("fmMain", "btnPrint", "Print"), "Print");
}

// Many editors start a UTF-8 file with a byte-order mark; the first section
// is read all the same, with or without one.
TEST_F(StringsFileTest, AByteOrderMarkDoesNotHideTheFirstSection) {
  for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(mark.empty() ? "without a mark" : "with a mark");
    const TStringsFile strings(dir.Write("Strings.ini", mark + "[fmMain]\r\nbtnExit=Koniec\r\n[fmAbout]\r\nbtnOK=Dobrze\r\n"));
    EXPECT_EQ(strings.Text("fmMain", "btnExit", "Exit"), "Koniec");
    EXPECT_EQ(strings.Text("fmAbout", "btnOK", "OK"), "Dobrze");
  }
}

// Quotes keep a text's leading and trailing blanks; a lone or mismatched
// quote is part of the text.
TEST_F(StringsFileTest, AQuotedValueKeepsItsBlanks) {
  // Quotes are stripped only when the same quote opens and closes a value longer than one
  // character. A lone quote, a mismatched pair and the one-character value " stay as written, and
  // "" becomes empty.
  const TStringsFile strings(dir.Write("Strings.ini",
                                       "[fmMain]\r\n"
                                       "FILE_EXSIST=\" already exists.\"\r\n"
                                       "STR_SPEED = 'Speed: '\r\n"
                                       "A=\"half\r\n"
                                       "B=\"mixed'\r\n"
                                       "C=\"\r\n"
                                       "D=\"\"\r\n"));
  EXPECT_EQ(strings.Text("fmMain", "FILE_EXSIST", "x"), " already exists.");
  EXPECT_EQ(strings.Text("fmMain", "STR_SPEED", "x"), "Speed: ");
  EXPECT_EQ(strings.Text("fmMain", "A", "x"), "\"half");
  EXPECT_EQ(strings.Text("fmMain", "B", "x"), "\"mixed'");
  EXPECT_EQ(strings.Text("fmMain", "C", "x"), "\"");
  EXPECT_EQ(strings.Text("fmMain", "D", "x"), "");
}

// Without a file: the texts in use after start-up, with the blanks that
// the built-in values and the added placeholders give.
TEST_F(StringsFileTest, PortMessagesWithoutAFile) {
  // No index 6 comes back, so these twelve are checked by position here and by Index in the next
  // test.
  const auto texts = PortMessageTexts(TStringsFile(dir.File("none.ini")));
  const std::pair<int, std::string> expected[] = {
      {0, "Wait for start of communication with ECR"},
      {1, "Unable to open  port  %s"},
      {2, "Read bytes %d"},
      {3, "%s Serial port already taken!"},
      {4, "Unable to configure serial port! %s"},
      {5, "%s Serial port not open!"},
      {7, "Read error:  %d!"},
      {8, "Buffer is full !"},
      {9, "Invalid check sum !"},
      {10, "Thread is running !"},
      {11, "Invalid check sum size !"},
      {12, "Operation was interupted by user !"},
  };
  ASSERT_EQ(texts.size(), std::size(expected));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].Index, expected[i].first) << i;
    EXPECT_EQ(texts[i].Text, expected[i].second) << i;
  }
}

TEST_F(StringsFileTest, TranslatedPortMessagesKeepTheirAddedPlaceholders) {
  // Translated texts come back byte for byte, without conversion. A translated 1 gets " %s" after
  // it, 3 gets "%s " before it, 7 gets " %d!" after it and 9 gets nothing. The "100%" already in
  // text 1 does not stop the " %s".
  const TStringsFile strings(dir.Write("Strings.ini",
                                       "[fmMain]\n"
                                       "UNABLE_OPEN_PORT=Nie mo\xBFna otworzy\xE6 portu 100%\n"
                                       "PORT_TAKEN=port zaj\xEAty\n"
                                       "READ_ERROR=B\xB3\xB9\x64 odczytu:\n"
                                       "INVALID_CHECKSUM=Z\xB3\x61 suma\n"
                                       "[fmTypeReport]\nREAD_BYTES=elsewhere\n"));
  const auto texts = PortMessageTexts(strings);
  // Finds a message by its Index, giving <missing> when none has it.
  auto text = [&](int index) {
    for (const auto& t : texts)
      if (t.Index == index) return t.Text;
    return std::string("<missing>");
  };
  EXPECT_EQ(text(1), "Nie mo\xBFna otworzy\xE6 portu 100% %s");
  EXPECT_EQ(text(3), "%s port zaj\xEAty");
  EXPECT_EQ(text(7), "B\xB3\xB9\x64 odczytu: %d!");
  EXPECT_EQ(text(9), "Z\xB3\x61 suma");
  EXPECT_EQ(text(2), "Read bytes %d");  // another section's key does not count
  EXPECT_EQ(text(6), "<missing>");      // "Not enough bytes !" is not translated
}

}  // namespace
}  // namespace tallyra::i18n
