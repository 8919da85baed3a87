// Where the settings, the log and "Strings.ini" are, for a copy that runs
// from its own writable folder and for an installed one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "common/EnvGuard.h"
#include "common/TempDir.h"
#include "support/FileLocations.h"
#include "support/Log.h"
#include "support/ProgramPath.h"
#include "support/UserLanguage.h"

namespace tallyra::support {
namespace {

using testing::EnvGuard;
using testing::TempDir;
namespace fs = std::filesystem;

// Each test uses its own HOME and clears the XDG and locale variables, so the expected paths do
// not depend on the machine.
class FileLocations : public ::testing::Test {
 protected:
  // Resets the program path and installed-copy overrides, so a later test starts from the real
  // ones.
  ~FileLocations() override {
    OverrideProgramPath("");
    OverrideInstalledCopy(std::nullopt);
  }
  // An installed layout: <prefix>/bin/<program> and <prefix>/share/tallyra/.
  std::string Installed(const std::string& program) {
    // Only the folders are made, not the program file; share/tallyra beside bin is what makes the
    // copy count as installed.
    fs::create_directories(dir.Path() / "usr/bin");
    fs::create_directories(dir.Path() / "usr/share/tallyra");
    const std::string path = dir.File("usr/bin/" + program);
    OverrideProgramPath(path);
    return path;
  }

  TempDir dir;
  TempDir home;
  EnvGuard homeVar{"HOME", home.Path().c_str()};
  EnvGuard config{"XDG_CONFIG_HOME", nullptr};
  EnvGuard state{"XDG_STATE_HOME", nullptr};
  // English unless a test says otherwise.
  EnvGuard lcAll{"LC_ALL", nullptr};
  EnvGuard lcMessages{"LC_MESSAGES", nullptr};
  EnvGuard lang{"LANG", nullptr};
};

TEST_F(FileLocations, ACopyInItsOwnWritableFolderKeepsEverythingBesideIt) {
  OverrideProgramPath(dir.File("build/tallyra-cli"));
  fs::create_directories(dir.Path() / "build");
  EXPECT_FALSE(IsInstalledCopy());
  // The settings file always has the fixed name tallyra.ini, but the log takes the program's name,
  // here tallyra-cli.log.
  EXPECT_EQ(SettingsFilePath(), dir.File("build/tallyra.ini"));
  EXPECT_EQ(LogFilePath(), dir.File("build/tallyra-cli.log"));
  EXPECT_EQ(StringsFileCandidates(), std::vector<std::string>{dir.File("build/Strings.ini")});
}

TEST_F(FileLocations, AnInstalledCopyUsesTheUsersFoldersAndTheInstalledData) {
  const struct {
    const char* config;  // XDG_CONFIG_HOME
    const char* state;   // XDG_STATE_HOME
    std::string configFolder, stateFolder;      // under the home folder
  } cases[] = {
      {nullptr, nullptr, ".config/tallyra/", ".local/state/tallyra/"},
      {"/XDG/c", "/XDG/s/", "/XDG/c/tallyra/", "/XDG/s/tallyra/"},
      {"", "", ".config/tallyra/", ".local/state/tallyra/"},
      {"relative/c", "relative/s", ".config/tallyra/", ".local/state/tallyra/"},  // not absolute: ignored
  };
  // Empty or relative XDG values fall back to the folders under HOME. An absolute one, with or
  // without a trailing slash, gets tallyra/ after a single slash.
  Installed("tallyra");
  ASSERT_TRUE(IsInstalledCopy());
  const std::string homeFolder = home.Path().string() + "/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configFolder + " " + c.stateFolder);
    // These guards last for one pass of the loop and then give back the fixture's cleared values.
    EnvGuard configVar("XDG_CONFIG_HOME", c.config);
    EnvGuard stateVar("XDG_STATE_HOME", c.state);
    // Absolute expected folders stay as they are; the others go under HOME, so .config/tallyra/
    // becomes <home>/.config/tallyra/.
    const std::string configFolder = c.configFolder[0] == '/' ? c.configFolder : homeFolder + c.configFolder;
    const std::string stateFolder = c.stateFolder[0] == '/' ? c.stateFolder : homeFolder + c.stateFolder;
    EXPECT_EQ(SettingsFilePath(), configFolder + "tallyra.ini");
    EXPECT_EQ(LogFilePath(), stateFolder + "tallyra.log");
    EXPECT_EQ(StringsFileCandidates(),
              (std::vector<std::string>{configFolder + "Strings.ini", dir.File("usr/share/tallyra/Strings.ini")}));
  }
}

TEST_F(FileLocations, TheTextsOfTheUsersLanguageComeAfterTheUsersOwnFile) {
  // With LANG at pl_PL.UTF-8, a portable copy lists Strings.pl.ini after the plain Strings.ini.
  EnvGuard polish("LANG", "pl_PL.UTF-8");
  OverrideProgramPath(dir.File("build/tallyra-cli"));
  fs::create_directories(dir.Path() / "build");
  EXPECT_EQ(StringsFileCandidates(),
            (std::vector<std::string>{dir.File("build/Strings.ini"), dir.File("build/Strings.pl.ini")}));

  Installed("tallyra-cli");
  const std::string config = home.Path().string() + "/.config/tallyra/";
  const std::string data = dir.File("usr/share/tallyra/");
  // An installed copy lists the user's file, then the installed Polish file, then the installed
  // plain file.
  EXPECT_EQ(StringsFileCandidates(), (std::vector<std::string>{config + "Strings.ini", data + "Strings.pl.ini",
                                                               data + "Strings.ini"}));
  // The first that can be read is the one in use.
  EXPECT_EQ(StringsFileInUse(), config + "Strings.ini");  // none: the first
  // Each file created makes an earlier candidate readable, so the file in use moves from the last
  // candidate toward the first.
  dir.Write("usr/share/tallyra/Strings.ini", "[fmMain]\n");
  EXPECT_EQ(StringsFileInUse(), data + "Strings.ini");
  dir.Write("usr/share/tallyra/Strings.pl.ini", "[fmMain]\n");
  EXPECT_EQ(StringsFileInUse(), data + "Strings.pl.ini");
  fs::create_directories(config);
  std::ofstream(config + "Strings.ini") << "[fmMain]\n";
  EXPECT_EQ(StringsFileInUse(), config + "Strings.ini");

  // An English locale skips the Polish file.
  EnvGuard english("LC_MESSAGES", "en_GB.UTF-8");
  // LC_MESSAGES set to English wins over LANG, so without the user's file the installed plain file
  // is used.
  fs::remove(config + "Strings.ini");
  EXPECT_EQ(StringsFileInUse(), data + "Strings.ini");
}

// A language chosen in the program goes before the user's own
// "Strings.ini" and the locale: its own file, and for an installed copy
// the English file after it. English has no file of its own beside a
// portable copy, so its built-in texts are used.
TEST_F(FileLocations, ALanguageChosenInTheProgramGoesBeforeTheUsersFileAndTheLocale) {
  // Clears the chosen language when the test ends, even after an ASSERT returns early.
  struct ChoiceGuard {
    ~ChoiceGuard() { ChooseLanguage(std::nullopt); }
  } forget;
  EnvGuard polish("LANG", "pl_PL.UTF-8");
  OverrideProgramPath(dir.File("build/tallyra"));
  fs::create_directories(dir.Path() / "build");
  dir.Write("build/Strings.ini", "[fmMain]\n");
  dir.Write("build/Strings.pl.ini", "[fmMain]\n");
  const struct {
    std::optional<std::string> chosen;
    std::vector<std::string> portable;  // under build/
    std::string inUse;
  } cases[] = {
      {std::nullopt, {"Strings.ini", "Strings.pl.ini"}, "Strings.ini"},
      {"pl", {"Strings.pl.ini"}, "Strings.pl.ini"},
      {"en", {"Strings.en.ini"}, "Strings.en.ini"},  // not there: the built-in texts
      {"../x", {"Strings.ini", "Strings.pl.ini"}, "Strings.ini"},  // no language: as not chosen
  };
  // A chosen language leaves only its own file for a portable copy. Strings.en.ini is missing, yet
  // it is reported in use as the only candidate.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen.value_or("-"));
    ChooseLanguage(c.chosen);
    std::vector<std::string> expected;
    for (const std::string& name : c.portable) expected.push_back(dir.File("build/" + name));
    EXPECT_EQ(StringsFileCandidates(), expected);
    EXPECT_EQ(StringsFileInUse(), dir.File("build/" + c.inUse));
  }
  // The last case, ../x, is not taken as a language and leaves no choice set.
  EXPECT_EQ(ChosenLanguage(), std::nullopt);

  // An installed copy lists the chosen language's file, then the installed plain file, for English
  // too; the user's Strings.ini is left out.
  Installed("tallyra");
  const std::string data = dir.File("usr/share/tallyra/");
  ChooseLanguage("en");
  EXPECT_EQ(StringsFileCandidates(), (std::vector<std::string>{data + "Strings.en.ini", data + "Strings.ini"}));
  ChooseLanguage("pl");
  EXPECT_EQ(StringsFileCandidates(), (std::vector<std::string>{data + "Strings.pl.ini", data + "Strings.ini"}));
}

// The same program path turns from portable to installed once share/tallyra exists.
TEST_F(FileLocations, ABinFolderWithoutInstalledDataIsAPortableCopy) {
  fs::create_directories(dir.Path() / "usr/bin");
  OverrideProgramPath(dir.File("usr/bin/tallyra"));
  EXPECT_FALSE(IsInstalledCopy());
  fs::create_directories(dir.Path() / "usr/share/tallyra");
  EXPECT_TRUE(IsInstalledCopy());
}

TEST_F(FileLocations, AFolderTheUserCannotWriteIsAnInstalledCopy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  fs::create_directories(dir.Path() / "opt");
  OverrideProgramPath(dir.File("opt/tallyra"));
  EXPECT_FALSE(IsInstalledCopy());
  ::chmod(dir.File("opt").c_str(), 0555);
  // Mode 0555 makes opt read-only and the copy installed; 0755 is then put back so the folder can
  // be removed.
  EXPECT_TRUE(IsInstalledCopy());
  ::chmod(dir.File("opt").c_str(), 0755);
}

TEST_F(FileLocations, TheInstalledCopysLogGoesToAStateFolderItCreates) {
  Installed("tallyra-cli");
  // Closing first matters because OpenLog returns 2, not 0, when the log is already open.
  CloseLog();
  ASSERT_EQ(OpenLog(), 0);
  EXPECT_EQ(WriteLog("installed"), 0);
  CloseLog();
  const fs::path log = home.Path() / ".local/state/tallyra/tallyra-cli.log";
  ASSERT_TRUE(fs::exists(log));
  // The state folder is created with owner-only permissions, 0700.
  EXPECT_EQ(fs::status(log.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_NE(TempDir::Read(log.string()).find(" tallyra-cli: installed"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.File("usr/bin/tallyra-cli.log")));
}

}  // namespace
}  // namespace tallyra::support
