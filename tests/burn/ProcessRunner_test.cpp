#include "burn/ProcessRunner.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tallyra::burn {
namespace {

TEST(TSpawnProcessRunner, PassesEveryArgumentAsItIsWithoutAShell) {
  TSpawnProcessRunner runner;
  const TProcessResult result =
      runner.Run({"printf", "%s|", "a b", "$(touch x); *", "it's", "\"q\"", "-n", ""});
  EXPECT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "a b|$(touch x); *|it's|\"q\"|-n||");
}

TEST(TSpawnProcessRunner, CapturesErrorOutputAndExitCode) {
  TSpawnProcessRunner runner;
  const TProcessResult result = runner.Run({"ls", "/tallyra-no-such-folder"});
  EXPECT_EQ(result.startError, 0);
  EXPECT_NE(result.exitCode, 0);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_NE(result.output.find("tallyra-no-such-folder"), std::string::npos) << result.output;
}

TEST(TSpawnProcessRunner, ReportsAProgramThatIsNotThere) {
  TSpawnProcessRunner runner;
  const TProcessResult missing = runner.Run({"tallyra-no-such-program"});
  // EACCES when a folder of the PATH cannot be searched.
  EXPECT_TRUE(missing.startError == ENOENT || missing.startError == EACCES) << missing.startError;
  EXPECT_EQ(missing.exitCode, -1);
  EXPECT_EQ(runner.Run({}).startError, EINVAL);
}

TEST(TSpawnProcessRunner, GivesTheChildAnEmptyStandardInput) {
  TSpawnProcessRunner runner;
  const TProcessResult result = runner.Run({"cat"});
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "");
}

}  // namespace
}  // namespace tallyra::burn
