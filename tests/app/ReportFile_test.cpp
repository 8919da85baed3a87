#include "app/ReportFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/EFCreateError.h"
#include "common/Platform.h"
#include "common/TempDir.h"

namespace tallyra::app {
namespace {

using testing::TempDir;

TEST(ReportFilePathTest, JoinsFolderAndSafeName) {
  EXPECT_EQ(ReportFilePath("/media/usb", "NR01.txt"), "/media/usb/NR01.txt");
  EXPECT_EQ(ReportFilePath("/media/usb/", "NR01.txt"), "/media/usb/NR01.txt");
  EXPECT_EQ(ReportFilePath("/", "NR01.txt"), "/NR01.txt");
  EXPECT_EQ(ReportFilePath("", "NR01.txt"), "NR01.txt");
  EXPECT_EQ(ReportFilePath("/home/op", "../../etc/x.txt"), "/home/op/_._.._etc_x.txt");  // no hidden file
  EXPECT_EQ(ReportFilePath("/home/op", ".."), "/home/op/__");
}

// The name written is the name shown: code page 1250 bytes become UTF-8,
// a name too long for the file system is cut (at a character, ".txt"
// kept), and a blank first line gets a visible name.
struct DiskNameCase {
  const char* name;
  std::string reportFileName;  // as decoded: code page 1250, ".txt" added
  std::string diskName;        // UTF-8
};

class ReportDiskFileNameTest : public ::testing::TestWithParam<DiskNameCase> {};

TEST_P(ReportDiskFileNameTest, IsTheUtf8NameThatIsWritten) {
  EXPECT_EQ(ReportDiskFileName(GetParam().reportFileName), GetParam().diskName);
}

const std::string kLongAscii(300, 'Z');
// 0xA3 is capital L with stroke in code page 1250: two bytes in UTF-8.
const std::string kLongPolish(200, '\xA3');

INSTANTIATE_TEST_SUITE_P(
    Names, ReportDiskFileNameTest,
    ::testing::Values(
        DiskNameCase{"Ascii", "FM_REPORT_000123.txt", "FM_REPORT_000123.txt"},
        DiskNameCase{"NationalLetters", "RAPORT \xA3\xA5\x43ZNY \x8C\xC6.txt", "RAPORT \xC5\x81\xC4\x84" "CZNY \xC5\x9A\xC4\x86.txt"},
        DiskNameCase{"UndefinedByte", "A\x81" "B.txt", "A\xEF\xBF\xBD" "B.txt"},
        DiskNameCase{"BlankFirstLine", ".txt", "report.txt"},
        DiskNameCase{"LongAsciiCutTo255Bytes", kLongAscii + ".txt", std::string(251, 'Z') + ".txt"},
        // 251 bytes of room hold 125 two-byte letters; the 126th would be cut in two.
        DiskNameCase{"LongNameCutBetweenCharacters", kLongPolish + ".txt",
                     [] {
                       std::string name;
                       for (int i = 0; i < 125; ++i) name += "\xC5\x81";
                       return name + ".txt";
                     }()},
        DiskNameCase{"SeparatorsStayReplaced", "_.._etc_x.txt", "_.._etc_x.txt"},
        DiskNameCase{"WithoutExtension", "..", "__"},
        // Nothing of the name is hidden: no hidden file, no character that
        // shows nothing.
        DiskNameCase{"LeadingDot", ".HIDDEN.txt", "_HIDDEN.txt"},
        DiskNameCase{"SoftHyphen", "A\xAD" "B.txt", "A_B.txt"},
        DiskNameCase{"NoBreakSpace", "A\xA0" "B.txt", "A_B.txt"},
        DiskNameCase{"LeadingDotWithoutExtension", ".x", "_x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportFilePathTest, SavingWritesTheNameThatIsShown) {
  if (testing::kOnWindows) {
    GTEST_SKIP() << "a file name of 255 bytes: Windows's ANSI file calls stop at 260 characters for the whole path";
  }
  TempDir dir;
  const std::string reportFileName = "\xA3\xD3\x44\x8F " + kLongAscii + ".txt";
  ASSERT_EQ(SaveReportLines(dir.Path().string(), reportFileName, {"A"}, false), TSaveResult::Saved);
  const std::string shown = ReportFilePath(dir.Path().string(), reportFileName);
  EXPECT_EQ(TempDir::Read(shown), "A\r\n");
  EXPECT_EQ(std::filesystem::path(shown).filename().string().size(), 255u);
  EXPECT_EQ(std::filesystem::path(shown).filename().string().substr(0, 8), "\xC5\x81\xC3\x93" "D\xC5\xB9 ");
}

class SaveReportLinesTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string folder = dir.Path().string();
  std::vector<std::string> lines{"SUMA  12.50 PL ", "\xA3ODZ", ""};
  const std::string content = "SUMA  12.50 PL \r\n\xA3ODZ\r\n\r\n";
};

TEST_F(SaveReportLinesTest, WritesEveryLineWithCrLf) {
  EXPECT_EQ(SaveReportLines(folder, "NR01.txt", lines, false), TSaveResult::Saved);
  EXPECT_EQ(TempDir::Read(dir.File("NR01.txt")), content);
  EXPECT_EQ(ReportFileContent({}), "");
  EXPECT_EQ(SaveReportLines(folder + "/", "empty.txt", {}, false), TSaveResult::Saved);
  EXPECT_TRUE(std::filesystem::exists(dir.File("empty.txt")));
  EXPECT_EQ(TempDir::Read(dir.File("empty.txt")), "");
}

TEST_F(SaveReportLinesTest, ReplacesAnExistingFileOnlyWhenTold) {
  dir.Write("NR01.txt", "old");
  EXPECT_EQ(SaveReportLines(folder, "NR01.txt", lines, false), TSaveResult::FileExists);
  EXPECT_EQ(TempDir::Read(dir.File("NR01.txt")), "old");
  EXPECT_EQ(SaveReportLines(folder, "NR01.txt", lines, true), TSaveResult::Saved);
  EXPECT_EQ(TempDir::Read(dir.File("NR01.txt")), content);
}

TEST_F(SaveReportLinesTest, NameFromTheDeviceStaysInTheFolder) {
  std::filesystem::create_directory(dir.File("chosen"));
  EXPECT_EQ(SaveReportLines(dir.File("chosen"), "../escaped.txt", lines, false), TSaveResult::Saved);
  EXPECT_FALSE(std::filesystem::exists(dir.File("escaped.txt")));
  EXPECT_EQ(TempDir::Read(dir.File("chosen/_._escaped.txt")), content);  // and is not hidden
}

TEST_F(SaveReportLinesTest, FailureRaisesTheFileCreationError) {
  const std::string missing = dir.File("no %s folder");
  try {
    SaveReportLines(missing, "NR01.txt", lines, true);
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Error(), ENOENT);
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file \"" + missing + "/NR01.txt\". " + std::strerror(ENOENT));
  }

  const std::string readOnly = dir.Write("ro.txt", "old");
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  EXPECT_THROW(SaveReportLines(folder, "ro.txt", lines, true), EFCreateError);
  EXPECT_EQ(TempDir::Read(readOnly), "old");
}

// The evidence beside a report: its raw copy and the folder's SHA256SUMS
// with both files' digests (digests written out from sha256sum).
class SaveReportTest : public SaveReportLinesTest {
 protected:
  // "AB" with its 2-byte sum, as the ECR sends it.
  const std::string raw = std::string("AB\x00\x83", 4);
  static constexpr const char* kContentDigest = "8f5edfe7eafc9f68710932e008c8083837cb314587be51b7576ba17f1fc8c411";
  static constexpr const char* kRawDigest = "dbba9934bfb9cbaa5731e13910e3b2e4abaf033c7e03adfc4c8127ef406a6035";
};

TEST(RawCopyNameTest, TheRawCopyIsTheReportsNameWithBin) {
  EXPECT_EQ(RawCopyFileName("RAPORT PEŁNY.txt"), "RAPORT PEŁNY.bin");
  EXPECT_EQ(RawCopyFileName("a.txt.txt"), "a.txt.bin");
  EXPECT_EQ(RawCopyFileName("__"), "__.bin");
  EXPECT_EQ(RawCopyPath("/r/", "NR01.txt"), "/r/NR01.bin");
  EXPECT_EQ(RawCopyPath("", ".txt"), "report.bin");
}

TEST_F(SaveReportTest, WritesTheRawCopyAndRecordsBothInTheManifest) {
  const TReportSave save = SaveReport(folder, "NR01.txt", lines, &raw, false);
  EXPECT_EQ(save.Result, TSaveResult::Saved);
  EXPECT_EQ(TempDir::Read(dir.File("NR01.txt")), content);
  EXPECT_EQ(TempDir::Read(dir.File("NR01.bin")), raw);
  EXPECT_EQ(TempDir::Read(dir.File("SHA256SUMS")),
            std::string(kContentDigest) + "  NR01.txt\n" + kRawDigest + "  NR01.bin\n");

  // Without a raw copy only the report is recorded; a replaced report
  // gets its new digest in place.
  EXPECT_EQ(SaveReportLines(folder, "other.txt", {}, false), TSaveResult::Saved);
  EXPECT_FALSE(std::filesystem::exists(dir.File("other.bin")));
  EXPECT_EQ(SaveReport(folder, "NR01.txt", {}, &raw, true).Result, TSaveResult::Saved);
  EXPECT_EQ(TempDir::Read(dir.File("SHA256SUMS")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  NR01.txt\n" +
                std::string(kRawDigest) + "  NR01.bin\n" +
                "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  other.txt\n");
}

TEST_F(SaveReportTest, AnExistingReportOrRawCopyKeepsEverythingAsItWas) {
  dir.Write("NR01.bin", "old raw");
  TReportSave save = SaveReport(folder, "NR01.txt", lines, &raw, false);
  EXPECT_EQ(save.Result, TSaveResult::FileExists);
  EXPECT_EQ(save.ExistingPath, folder + "/NR01.bin");
  EXPECT_FALSE(std::filesystem::exists(dir.File("NR01.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("SHA256SUMS")));

  dir.Write("NR01.txt", "old");
  save = SaveReport(folder, "NR01.txt", lines, &raw, false);
  EXPECT_EQ(save.ExistingPath, folder + "/NR01.txt");
  EXPECT_EQ(TempDir::Read(dir.File("NR01.bin")), "old raw");
  EXPECT_EQ(SaveReport(folder, "NR01.txt", lines, &raw, true).Result, TSaveResult::Saved);
  EXPECT_EQ(TempDir::Read(dir.File("NR01.bin")), raw);
}

// Made again from its own raw copy (decode NAME.bin in its folder), or
// named "Fiscal" beside "Fiscal.bin": the raw copy already there holds the
// same bytes and is no one else's file.
TEST_F(SaveReportTest, ARawCopyWithTheSameBytesIsNoConflict) {
  dir.Write("NR01.bin", raw);
  EXPECT_EQ(SaveReport(folder, "NR01.txt", lines, &raw, false).Result, TSaveResult::Saved);
  EXPECT_EQ(TempDir::Read(dir.File("NR01.txt")), content);
  EXPECT_EQ(TempDir::Read(dir.File("NR01.bin")), raw);
  EXPECT_NE(TempDir::Read(dir.File("SHA256SUMS")).find("  NR01.bin\n"), std::string::npos);
}

TEST_F(SaveReportTest, AManifestThatCannotBeWrittenIsNamedInTheError) {
  ASSERT_EQ(::mkdir(dir.File("SHA256SUMS").c_str(), 0700), 0);
  try {
    SaveReport(folder, "NR01.txt", lines, &raw, false);
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Error(), EISDIR);
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file \"" + folder + "/SHA256SUMS\". " + std::strerror(EISDIR));
  }
}

}  // namespace
}  // namespace tallyra::app
