/*
 * Tests TIniFile, which reads and writes an INI-format settings file. Reading matches names
 * without regard to case, trims blanks, accepts any line end and lets the first section and the
 * first key win. It cuts values to 2047 characters and parses integers by a decimal-or-hex rule. A
 * write changes one entry and keeps every other line and the file's line-end style. The result
 * goes to a new file renamed over the name, and texts that would break the file are refused with
 * EINVAL.
 */
#include "support/IniFile.h"

#include "support/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/CaseNames.h"
#include "common/Platform.h"
#include "common/TempDir.h"

namespace tallyra::support {
namespace {

using testing::TempDir;

// The line end of a file the program makes: the platform's.
#ifdef _WIN32
const std::string kEol = "\r\n";
#else
// Line end for files the program creates; an existing file keeps its own, as the KeepLfLineEnds
// case shows.
const std::string kEol = "\n";
#endif

class IniFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Members start in declaration order, so the temporary folder exists before its path is taken
  // and handed to ini, whose file does not exist yet.
  std::string path = dir.File("prog.ini");
  TIniFile ini{path};
};

TEST_F(IniFileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(ini.ReadString("Settings", "COM", "COM1"), "COM1");
  EXPECT_EQ(ini.ReadInteger("Settings", "Speed", 38400), 38400);
  // Reading a missing file does not create it.
  EXPECT_FALSE(PathExists(path));
}

// The spaces inside "[ settings ]" still match SETTINGS, a line with no '=' holds no key, and the
// value is split at the first '=' only, so Inner gives "a = b".
TEST_F(IniFileTest, NamesIgnoreCaseAndBlanksAroundValuesAreDropped) {
  dir.Write("prog.ini",
            "; settings of the program\r\n"
            "[other]\r\nCOM=WRONG\r\n"
            "  [ settings ]  \r\n"
            "  com   =   COM7  \t\r\n"
            "Empty=\r\n"
            "NoEquals\r\n"
            "Inner = a = b \r\n");
  EXPECT_EQ(ini.ReadString("SETTINGS", "Com", "x"), "COM7");
  EXPECT_EQ(ini.ReadString("Settings", "empty", "x"), "");
  EXPECT_EQ(ini.ReadString("Settings", "NoEquals", "x"), "x");
  EXPECT_EQ(ini.ReadString("Settings", "Inner", "x"), "a = b");
  EXPECT_EQ(ini.ReadString("Settings", "Missing", "x"), "x");
  EXPECT_EQ(ini.ReadString("Missing", "COM", "x"), "x");
  EXPECT_EQ(ini.ReadString("other", "COM", "x"), "WRONG");
}

TEST_F(IniFileTest, LineEndsMayBeLfOrCrAlone) {
  // A lone CR ends a line just as LF does, and a last line with no line end is still read.
  dir.Write("prog.ini", "[A]\nk1=1\n[B]\rk2=2\rk3=3");
  EXPECT_EQ(ini.ReadString("A", "k1", ""), "1");
  EXPECT_EQ(ini.ReadString("B", "k2", ""), "2");
  EXPECT_EQ(ini.ReadString("B", "k3", ""), "3");
}

TEST_F(IniFileTest, FirstSectionAndFirstKeyWin) {
  // The later "[s]" counts as the same section as "[S]" and is ignored entirely, so its "only" key
  // is never found.
  dir.Write("prog.ini", "[S]\r\nk=first\r\nk=second\r\n[s]\r\nk=third\r\nonly=here\r\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "first");
  EXPECT_EQ(ini.ReadString("S", "only", "none"), "none");
}

TEST_F(IniFileTest, EightBitBytesPassUnchanged) {
  // No encoding conversion is done: bytes above 127 are written and read back as they are.
  const std::string value = "\xA5\xCA\x8C\xFF x";
  ASSERT_TRUE(ini.WriteString("S", "k", value));
  EXPECT_EQ(ini.ReadString("S", "k", ""), value);
}

TEST_F(IniFileTest, ValuesAreCutTo2047Characters) {
  // A 2050-character value comes back as its first 2047 characters; exactly 2047 is kept whole.
  dir.Write("prog.ini", "[S]\r\nlong=" + std::string(2047, 'a') + "bcd\r\nfits=" + std::string(2047, 'z') + "\r\n");
  EXPECT_EQ(ini.ReadString("S", "long", ""), std::string(2047, 'a'));
  EXPECT_EQ(ini.ReadString("S", "fits", ""), std::string(2047, 'z'));
}

struct IntegerCase {
  const char* text;
  bool ok;
  std::int32_t value;
};

class ParseIniIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIniIntegerTest, FollowsTheProfileRule) {
  const IntegerCase& c = GetParam();
  // On failure the out value must keep its earlier contents, checked here with 12345.
  std::int32_t value = 12345;
  EXPECT_EQ(ParseIniInteger(c.text, value), c.ok) << c.text;
  EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
}

// Leading zeros stay decimal, so 007 is 7. Hex is taken with 0x or 0X and wraps as 32 bits, so
// 0xFFFFFFFF is -1. Decimal beyond the int32 range, hex beyond 32 bits, negative hex, a '$' prefix
// and trailing text are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIniIntegerTest,
    ::testing::Values(IntegerCase{"38400", true, 38400}, IntegerCase{"0x9600", true, 38400},
                      IntegerCase{"0X9600", true, 38400}, IntegerCase{"0xff", true, 255},
                      IntegerCase{"-2", true, -2}, IntegerCase{"+4", true, 4}, IntegerCase{"007", true, 7},
                      IntegerCase{"2147483647", true, 2147483647},
                      IntegerCase{"-2147483648", true, -2147483647 - 1},
                      IntegerCase{"0xFFFFFFFF", true, -1}, IntegerCase{"0x7FFFFFFF", true, 2147483647},
                      IntegerCase{"2147483648", false, 0}, IntegerCase{"0x100000000", false, 0},
                      IntegerCase{"abc", false, 0}, IntegerCase{"", false, 0}, IntegerCase{"-", false, 0},
                      IntegerCase{"0x", false, 0}, IntegerCase{"0xG1", false, 0},
                      IntegerCase{"12abc", false, 0}, IntegerCase{"1 2", false, 0},
                      IntegerCase{"-0x10", false, 0}, IntegerCase{"$10", false, 0}),
    [](const auto& info) { return testing::CaseName(info.index, info.param.text); });

TEST_F(IniFileTest, ReadIntegerUsesTheRuleAndTheDefault) {
  // The blanks around " 0x9600" are trimmed before parsing; a value that fails the rule gives the
  // default.
  dir.Write("prog.ini", "[Settings]\r\nSpeed = 0x9600\r\nCheckSum=abc\r\nNeg=-5\r\n");
  EXPECT_EQ(ini.ReadInteger("settings", "speed", 1), 38400);
  EXPECT_EQ(ini.ReadInteger("Settings", "CheckSum", 4), 4);
  EXPECT_EQ(ini.ReadInteger("Settings", "Neg", 4), -5);
  EXPECT_EQ(ini.ReadInteger("Settings", "Missing", 9), 9);
}

TEST_F(IniFileTest, WriteCreatesFileAndSection) {
  // Entries of a new section are appended in the order written.
  ASSERT_TRUE(ini.WriteString("Settings", "COM", "COM2"));
  ASSERT_TRUE(ini.WriteInteger("Settings", "Speed", 9600));
  ASSERT_TRUE(ini.WriteInteger("Settings", "CheckSum", -2));
  // A new file has the platform's line ends.
  EXPECT_EQ(TempDir::Read(path), "[Settings]" + kEol + "COM=COM2" + kEol + "Speed=9600" + kEol + "CheckSum=-2" + kEol);
}

// The settings are written to a new file renamed over the name: a link
// there is replaced, and the file it points to keeps its content.
TEST_F(IniFileTest, WriteReplacesALinkAtTheNameNeverItsTarget) {
  if (testing::kOnWindows) GTEST_SKIP() << "no symbolic links for a plain user on Windows";
  const std::string victim = dir.Write("victim.ini", "[Settings]" + kEol + "COM=COM9" + kEol);
  // path becomes a link to victim before the write.
  std::filesystem::create_symlink(victim, path);
  ASSERT_TRUE(ini.WriteString("Settings", "COM", "COM2"));
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(TempDir::Read(path), "[Settings]" + kEol + "COM=COM2" + kEol);
  EXPECT_EQ(TempDir::Read(victim), "[Settings]" + kEol + "COM=COM9" + kEol);
}

struct WriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOneEntryAndKeepsEveryOtherLine) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.Write("prog.ini", c.before);
  TIniFile ini(path);
  // Reading back after the write must give the new value, not a value read before the write.
  ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value));
  EXPECT_EQ(TempDir::Read(path), c.after);
  EXPECT_EQ(ini.ReadString(c.section, c.key, "?"), c.value);
}

// A replaced line keeps the key's spelling from the file and loses its blanks. A new key goes
// after the section's last non-blank line, comments included, and takes the file's own line ends.
// A new section follows a blank line, and the byte order mark before the first section is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(
        WriteCase{"ReplaceInPlace",
                  "; comment\r\n[Other]\r\nCOM=X\r\n\r\n[Settings]\r\n  com = COM1 \r\nUnknown=keep\r\n",
                  "SETTINGS", "COM", "COM3",
                  "; comment\r\n[Other]\r\nCOM=X\r\n\r\n[Settings]\r\ncom=COM3\r\nUnknown=keep\r\n"},
        WriteCase{"AddKeyAfterLastEntryOfSection",
                  "[Settings]\r\nCOM=COM1\r\n; note\r\n\r\n[Next]\r\na=1\r\n", "Settings", "Speed", "9600",
                  "[Settings]\r\nCOM=COM1\r\n; note\r\nSpeed=9600\r\n\r\n[Next]\r\na=1\r\n"},
        WriteCase{"AddKeyToLastSectionWithoutFinalLineEnd", "[Settings]\nCOM=COM1", "Settings", "Speed",
                  "1200", "[Settings]\nCOM=COM1\nSpeed=1200\n"},
        WriteCase{"AddSectionAfterBlankLine", "[A]\r\nx=1\r\n", "Settings", "COM", "COM4",
                  "[A]\r\nx=1\r\n\r\n[Settings]\r\nCOM=COM4\r\n"},
        WriteCase{"AddSectionToFileWithoutLineEnd", "x=1", "S", "k", "v", "x=1" + kEol + kEol + "[S]" + kEol + "k=v" + kEol},
        WriteCase{"KeepLfLineEnds", "[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        WriteCase{"EmptyValue", "[A]\r\nx=1\r\n", "A", "x", "", "[A]\r\nx=\r\n"},
        WriteCase{"ByteOrderMarkKeptBeforeTheFirstSection", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2",
                  "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
        WriteCase{"SameKeyInOtherSectionUntouched", "[B]\r\nk=b\r\n[A]\r\nk=a\r\n", "A", "k", "new",
                  "[B]\r\nk=b\r\n[A]\r\nk=new\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Line ends or NUL in a value, '=' in a key, ']' or a line end in a section, an empty section, a
// blank key and a key starting with ';' are each refused with EINVAL, and the file is left
// untouched.
TEST_F(IniFileTest, RefusesTextsThatWouldBreakTheFile) {
  dir.Write("prog.ini", "[S]\r\nk=v\r\n");
  const struct {
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {{"S", "k", "a\r\n[Evil]"}, {"S", "k", std::string("a\0b", 3)}, {"S", "a=b", "v"},
               {"S]x", "k", "v"},           {"", "k", "v"},                    {"S", " ", "v"},
               {"S", ";k", "v"},            {"S\n", "k", "v"}};
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << "/" << c.key;
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(TempDir::Read(path), "[S]\r\nk=v\r\n");
}

TEST_F(IniFileTest, WriteFailureIsReportedAndLeavesTheFile) {
  dir.Write("prog.ini", "[S]\r\nk=v\r\n");
  // A read-only file must make the write fail with EACCES and stay unchanged, even though the
  // write goes to a new file.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  errno = 0;
  EXPECT_FALSE(ini.WriteString("S", "k", "new"));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(TempDir::Read(path), "[S]\r\nk=v\r\n");

  // A folder that does not exist gives ENOENT.
  TIniFile nowhere(dir.File("missing/prog.ini"));
  errno = 0;
  EXPECT_FALSE(nowhere.WriteString("S", "k", "v"));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  if (testing::kOnWindows) GTEST_SKIP() << "Windows keeps no POSIX permission bits";
  dir.Write("prog.ini", "[S]\r\nk=v\r\n");
  // The replacement keeps mode 0640 of the file it replaces.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(ini.WriteString("S", "k", "w"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path().string())) {
    (void)e;
    ++entries;
  }
  // The temporary file used for the write is gone: only prog.ini is left in the folder.
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tallyra::support
