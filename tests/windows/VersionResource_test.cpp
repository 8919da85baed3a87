// The version text of a Windows program file comes from its version
// resource, which the build writes from the project's version.
#include "support/TrsFileVersion.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "support/ProgramPath.h"

namespace tallyra::support {
namespace {

TEST(VersionResource, TheTestProgramCarriesTheProjectVersion) {
  TrsFileVersion version;
  ASSERT_TRUE(version.ReadVersion(ProgramPath()));
  EXPECT_EQ(GetFileVersionText(ProgramPath()), std::string("v") + TALLYRA_VERSION);
}

TEST(VersionResource, AFileWithoutAVersionGivesZeros) {
  testing::TempDir folder;
  const std::string plain = folder.Write("plain.exe", "MZ but nothing else");
  TrsFileVersion version;
  EXPECT_FALSE(version.ReadVersion(plain));
  EXPECT_EQ(version.Major + version.Minor + version.Release + version.Build, 0);
  EXPECT_EQ(GetFileVersionText(plain), "v0.0.0.0");
  EXPECT_EQ(GetFileVersionText(folder.File("missing.exe")), "v0.0.0.0");
}

}  // namespace
}  // namespace tallyra::support
