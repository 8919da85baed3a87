/*
 * Tests TFormStringDump, which gathers name and text pairs for one section and renders them two
 * ways. IniLines gives a bracketed section line, then one "name = text" line per entry.
 * SourceLines gives one assignment line per entry that reads the same section and key with the
 * text as default. Save writes both, with CRLF ends, as section.ini and section.txt, either in the
 * current directory or in a given folder. It replaces existing files and links at those names, and
 * on failure throws runtime_error naming the path.
 */
#include "i18n/FormStringDump.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <stdexcept>

#include "common/CurrentDirGuard.h"
#include "common/Platform.h"
#include "common/TempDir.h"

namespace tallyra::i18n {
namespace {

TEST(FormStringDump, MakesOneSourceAndOneIniLinePerEntry) {
  TFormStringDump dump("fmAbout");
  dump.Add("btnOK", "Close");
  dump.Add("lblMail", "support@tallyra.example");
  EXPECT_EQ(dump.IniLines(), (std::vector<std::string>{"[fmAbout]", "btnOK = Close",
                                                       "lblMail = support@tallyra.example"}));
  EXPECT_EQ(dump.SourceLines(),
            (std::vector<std::string>{"   btnOK.Caption := IniF.ReadString('fmAbout', 'btnOK' , 'Close');",
                                      "   lblMail.Caption := IniF.ReadString('fmAbout', 'lblMail' , "
                                      "'support@tallyra.example');"}));
}

TEST(FormStringDump, SavesBothFilesInTheCurrentDirectoryReplacingOldOnes) {
  testing::TempDir dir;
  testing::CurrentDirGuard inDir(dir.Path());
  // The old file is longer than the new content, so a write that kept the old length would leave
  // its tail, and the exact comparison would catch that.
  dir.Write("fmAbout.ini", "old content that is longer than the new one\r\n");
  TFormStringDump dump("fmAbout");
  dump.Add("btnOK", "OK");
  dump.Save();
  EXPECT_EQ(dir.Read(dir.File("fmAbout.ini")), "[fmAbout]\r\nbtnOK = OK\r\n");
  EXPECT_EQ(dir.Read(dir.File("fmAbout.txt")), "   btnOK.Caption := IniF.ReadString('fmAbout', 'btnOK' , 'OK');\r\n");
}

// Both files are written to new files renamed over the names: links there
// are replaced, and the files they point to keep their content.
TEST(FormStringDump, LinksAtTheNamesAreReplacedNeverWrittenThrough) {
  if (testing::kOnWindows) GTEST_SKIP() << "no symbolic links for a plain user on Windows";
  testing::TempDir dir;
  const std::string victim = dir.Write("victim", "victim");
  for (const char* name : {"fmAbout.ini", "fmAbout.txt"}) {
    std::filesystem::create_symlink(victim, dir.File(name));
  }
  TFormStringDump dump("fmAbout");
  dump.Add("btnOK", "OK");
  dump.Save(dir.Path().string());
  EXPECT_EQ(dir.Read(victim), "victim");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("fmAbout.ini")));
  EXPECT_EQ(dir.Read(dir.File("fmAbout.ini")), "[fmAbout]\r\nbtnOK = OK\r\n");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("fmAbout.txt")));
}

TEST(FormStringDump, AnEmptyDumpStillWritesTheSectionLine) {
  testing::TempDir dir;
  // With no entries the .ini still gets its section line, while the .txt, having only per-entry
  // lines, is empty.
  TFormStringDump("fmEmpty").Save(dir.Path().string());
  EXPECT_EQ(dir.Read(dir.File("fmEmpty.ini")), "[fmEmpty]\r\n");
  EXPECT_EQ(dir.Read(dir.File("fmEmpty.txt")), "");
}

TEST(FormStringDump, AFileThatCannotBeWrittenRaisesAnErrorNamingIt) {
  testing::TempDir dir;
  // The folder does not exist. The expected message holds the .txt path inside it, joined with a
  // slash.
  const std::string missing = dir.File("no-such-folder");
  try {
    TFormStringDump("fmAbout").Save(missing);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(missing + "/fmAbout.txt"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tallyra::i18n
