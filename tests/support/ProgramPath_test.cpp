/*
 * Tests ProgramPath, which reports the running program's absolute path unless a nonempty override
 * is set, and ChangeFileExt, which swaps the extension of the last path component.
 */
#include "support/ProgramPath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tallyra::support {
namespace {

TEST(ProgramPathTest, IsTheRunningTestProgramUnlessOverridden) {
  const std::filesystem::path real = ProgramPath();
  EXPECT_TRUE(real.is_absolute());
  EXPECT_EQ(real.stem(), "support_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(real));

  // An empty override restores the real path.
  OverrideProgramPath("/tmp/elsewhere/reader.exe");
  EXPECT_EQ(ProgramPath(), "/tmp/elsewhere/reader.exe");
  OverrideProgramPath("");
  EXPECT_EQ(ProgramPath(), real.string());
}

TEST(ChangeFileExtTest, ReplacesTheExtensionOfTheFileNameOnly) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  // Only a dot in the file name counts, so "v1.2" in a folder is kept. A name starting with a dot
  // is replaced whole, and an empty extension just drops the old one.
  const Case cases[] = {
      {"/opt/tallyra/reader.exe", ".log", "/opt/tallyra/reader.log"},
      {"/opt/a.b.exe", ".LO0", "/opt/a.b.LO0"},
      {"/opt/tallyra/tallyra", ".ini", "/opt/tallyra/tallyra.ini"},
      {"/opt/v1.2/tallyra", ".ini", "/opt/v1.2/tallyra.ini"},
      {"reader.exe", ".log", "reader.log"},
      {"/opt/.hidden", ".log", "/opt/.log"},
      {"/opt/name.", ".log", "/opt/name.log"},
      {"/opt/reader.exe", "", "/opt/reader"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChangeFileExt(c.path, c.extension), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace tallyra::support
