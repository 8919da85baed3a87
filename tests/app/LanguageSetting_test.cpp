// The language chosen in the desktop program, kept in the settings file
// beside the serial settings.
#include "app/LanguageSetting.h"

#include <gtest/gtest.h>

#include "app/EIniFileException.h"
#include "common/TempDir.h"

namespace tallyra::app {
namespace {

using testing::TempDir;

// The file starts with only COM=COM2, so no language is set yet. Saving "pl" adds Language=pl and
// keeps COM=COM2.
TEST(LanguageSetting, WhatIsKeptComesBackAndTheSerialSettingsStay) {
  TempDir dir;
  const std::string path = dir.Write("tallyra.ini", "[Settings]\nCOM=COM2\n");
  EXPECT_EQ(LoadLanguageSetting(path), std::nullopt);
  SaveLanguageSetting(path, "pl");
  EXPECT_EQ(LoadLanguageSetting(path), "pl");
  EXPECT_NE(TempDir::Read(path).find("COM=COM2"), std::string::npos);
  EXPECT_NE(TempDir::Read(path).find("Language=pl"), std::string::npos);
  // Saving nullopt leaves the key with an empty value rather than removing it, and loading reads
  // that as no choice.
  SaveLanguageSetting(path, std::nullopt);  // follow the system again
  EXPECT_EQ(LoadLanguageSetting(path), std::nullopt);
  EXPECT_NE(TempDir::Read(path).find("Language="), std::string::npos);
  EXPECT_EQ(TempDir::Read(path).find("Language=pl"), std::string::npos);
}

TEST(LanguageSetting, AValueThatIsNoLanguageIsNotChosen) {
  TempDir dir;
  // A path, upper case, a whole word, a single letter and a region suffix each load as nullopt.
  for (const char* value : {"../../etc/passwd", "PL", "polish", "p", "pl_PL"}) {
    SCOPED_TRACE(value);
    const std::string path = dir.Write("tallyra.ini", std::string("[Settings]\nLanguage=") + value + "\n");
    EXPECT_EQ(LoadLanguageSetting(path), std::nullopt);
  }
}

TEST(LanguageSetting, ARefusedWriteNamesTheFile) {
  TempDir dir;
  // The folder does not exist, so the write fails, and the message is "Unable to write to "
  // followed by the exact path.
  const std::string path = dir.File("no-such-folder/tallyra.ini");
  try {
    SaveLanguageSetting(path, "en");
    FAIL() << "no exception";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
  }
}

}  // namespace
}  // namespace tallyra::app
