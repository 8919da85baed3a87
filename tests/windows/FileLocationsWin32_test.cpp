// Where a Windows copy keeps its settings and log: beside the program for
// a portable copy, in the user's application data folders for one
// installed under Program Files.
#include "support/FileLocations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "support/ProgramPath.h"

namespace tallyra::support {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable of this process for a test's life ("" or
// nullptr removes it) and puts the old value back.
class WindowsEnv final {
 public:
  WindowsEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::_putenv_s(name, value != nullptr ? value : "");
  }
  ~WindowsEnv() { ::_putenv_s(name_, old_ ? old_->c_str() : ""); }
  WindowsEnv(const WindowsEnv&) = delete;
  WindowsEnv& operator=(const WindowsEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A path as the program writes it: '/' between the parts.
std::string Slashed(const fs::path& path) { return path.generic_string(); }

class WindowsFileLocations : public ::testing::Test {
 protected:
  ~WindowsFileLocations() override { OverrideProgramPath(""); }

  // The program in `folder` (made) under the test's root.
  std::string ProgramIn(const std::string& folder) {
    fs::create_directories(root.Path() / folder);
    const std::string program = Slashed(root.Path() / folder / "tallyra-cli.exe");
    OverrideProgramPath(program);
    return program;
  }
  std::string Under(const std::string& part) const { return Slashed(root.Path() / part); }

  testing::TempDir root;
  WindowsEnv programFiles{"ProgramFiles", Under("Program Files").c_str()};
  WindowsEnv programFiles86{"ProgramFiles(x86)", Under("Program Files (x86)").c_str()};
  WindowsEnv programW6432{"ProgramW6432", nullptr};
  WindowsEnv appData{"APPDATA", Under("profile/AppData/Roaming").c_str()};
  WindowsEnv localAppData{"LOCALAPPDATA", Under("profile/AppData/Local").c_str()};
  WindowsEnv profile{"USERPROFILE", Under("profile").c_str()};
  WindowsEnv home{"HOME", nullptr};
  // English, the built-in texts: no language file among the candidates.
  WindowsEnv language{"LC_ALL", "C"};
};

TEST_F(WindowsFileLocations, APortableCopyKeepsItsSettingsAndLogBesideIt) {
  for (const char* folder : {"stick/Tallyra", "profile/Downloads/tallyra-1.2.3", "Program Filesx/Tallyra"}) {
    SCOPED_TRACE(folder);
    ProgramIn(folder);
    EXPECT_FALSE(IsInstalledCopy());
    EXPECT_EQ(SettingsFilePath(), Under(std::string(folder) + "/tallyra.ini"));
    EXPECT_EQ(LogFilePath(), Under(std::string(folder) + "/tallyra-cli.log"));
    EXPECT_EQ(StringsFileCandidates(), std::vector<std::string>{Under(std::string(folder) + "/Strings.ini")});
  }
}

TEST_F(WindowsFileLocations, ACopyUnderProgramFilesKeepsThemInTheUsersApplicationData) {
  for (const char* folder : {"Program Files/Tallyra", "Program Files (x86)/Tallyra", "PROGRAM FILES/tallyra/bin"}) {
    SCOPED_TRACE(folder);
    ProgramIn(folder);
    EXPECT_TRUE(IsInstalledCopy());
    EXPECT_EQ(SettingsFilePath(), Under("profile/AppData/Roaming/tallyra/tallyra.ini"));
    EXPECT_EQ(LogFilePath(), Under("profile/AppData/Local/tallyra/tallyra-cli.log"));
    const std::vector<std::string> strings{Under("profile/AppData/Roaming/tallyra/Strings.ini"),
                                           Slashed(fs::path(ProgramFolder()) / "Strings.ini")};
    EXPECT_EQ(StringsFileCandidates(), strings);
  }
}

TEST_F(WindowsFileLocations, TheTextsOfTheUsersLanguageComeFromBesideAnInstalledProgram) {
  WindowsEnv polish{"LC_ALL", "pl_PL.UTF-8"};
  ProgramIn("Program Files/Tallyra");
  const std::vector<std::string> strings{Under("profile/AppData/Roaming/tallyra/Strings.ini"),
                                         Under("Program Files/Tallyra/Strings.pl.ini"),
                                         Under("Program Files/Tallyra/Strings.ini")};
  EXPECT_EQ(StringsFileCandidates(), strings);
}

TEST_F(WindowsFileLocations, WithoutTheApplicationDataVariablesTheProfileOrTheProgramFolderServes) {
  ProgramIn("Program Files/Tallyra");
  WindowsEnv noAppData{"APPDATA", nullptr};
  WindowsEnv noLocal{"LOCALAPPDATA", nullptr};
  EXPECT_EQ(SettingsFilePath(), Under("profile/AppData/Roaming/tallyra/tallyra.ini"));
  EXPECT_EQ(LogFilePath(), Under("profile/AppData/Local/tallyra/tallyra-cli.log"));

  // No profile either: beside the program, never a folder of another user.
  WindowsEnv noProfile{"USERPROFILE", nullptr};
  EXPECT_EQ(SettingsFilePath(), Under("Program Files/Tallyra/tallyra.ini"));
  EXPECT_EQ(LogFilePath(), Under("Program Files/Tallyra/tallyra-cli.log"));
}

TEST_F(WindowsFileLocations, TheFoldersOfAnInstalledCopyAreMadeWhenTheSettingsAreWritten) {
  ProgramIn("Program Files/Tallyra");
  ASSERT_TRUE(MakeFolderFor(SettingsFilePath()));
  EXPECT_TRUE(fs::is_directory(root.Path() / "profile/AppData/Roaming/tallyra"));
}

}  // namespace
}  // namespace tallyra::support
