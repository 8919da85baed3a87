#include "app/ReportFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/EFCreateError.h"
#include "common/TempDir.h"

namespace tallyra::app {
namespace {

using testing::TempDir;

TEST(ReportFilePathTest, JoinsFolderAndSafeName) {
  EXPECT_EQ(ReportFilePath("/media/usb", "NR01.txt"), "/media/usb/NR01.txt");
  EXPECT_EQ(ReportFilePath("/media/usb/", "NR01.txt"), "/media/usb/NR01.txt");
  EXPECT_EQ(ReportFilePath("/", "NR01.txt"), "/NR01.txt");
  EXPECT_EQ(ReportFilePath("", "NR01.txt"), "NR01.txt");
  EXPECT_EQ(ReportFilePath("/home/op", "../../etc/x.txt"), "/home/op/.._.._etc_x.txt");
  EXPECT_EQ(ReportFilePath("/home/op", ".."), "/home/op/__");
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
  EXPECT_EQ(TempDir::Read(dir.File("chosen/.._escaped.txt")), content);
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

}  // namespace
}  // namespace tallyra::app
