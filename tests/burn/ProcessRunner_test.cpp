#include "burn/ProcessRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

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

TEST(TSpawnProcessRunner, HandsTheOutputOnWhileTheProgramRuns) {
  TSpawnProcessRunner runner;
  std::string watched;
  TProcessWatch watch;
  watch.onOutput = [&watched](std::string_view piece) { watched += piece; };
  const TProcessResult result = runner.Run({"sh", "-c", "echo one; echo two >&2; echo three"}, watch);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(watched, "one\ntwo\nthree\n");
  EXPECT_EQ(result.output, watched);
}

// A program that would run for a minute is interrupted as soon as the
// caller asks (here: when its first line has come), and the run ends with
// the interrupted program's status and what it wrote until then.
TEST(TSpawnProcessRunner, AStopRequestInterruptsTheProgram) {
  TSpawnProcessRunner runner;
  std::atomic<bool> stop{false};
  TProcessWatch watch;
  watch.stop = &stop;
  watch.onOutput = [&stop](std::string_view piece) {
    if (piece.find("started") != std::string_view::npos) stop = true;
  };
  const TProcessResult result = runner.Run({"sh", "-c", "echo started; exec sleep 60"}, watch);
  EXPECT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 128 + SIGINT);
  EXPECT_EQ(result.output, "started\n");
}

}  // namespace
}  // namespace tallyra::burn
