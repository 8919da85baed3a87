// tallyra-cli burn: a report file burnt to an image file through the
// burning component, read back with xorriso.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "cli/CliProcess.h"
#include "common/TempDir.h"

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::TempDir;

class CliBurn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The staging folder lives under the XDG data folder, which the child
    // process inherits.
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) savedXdg_ = old;
    hadXdg_ = old != nullptr;
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
  }
  void TearDown() override {
    if (hadXdg_) {
      ::setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  struct Result {
    int Status;
    std::string Out;
    std::string Err;
  };
  Result Run(const std::string& program, const std::vector<std::string>& args) {
    CliProcess process(program, args, work.Path().string());
    const int status = process.Wait();
    return {status, process.Out(), process.Err()};
  }
  fs::path StagingFolder() const { return data.Path() / "tallyra" / "cd-burning"; }

  TempDir data;
  TempDir work;

 private:
  std::string savedXdg_;
  bool hadXdg_ = false;
};

TEST_F(CliBurn, BurnsTheFileToAnImageWithItsExactBytes) {
  const std::string bytes("FM REPORT\r\n\xA3\xA5\x43ZNA\r\n\x00 end\r\n", 26);
  const std::string report = work.Write("FM_REPORT_000123_Z0001-0010.txt", bytes);
  const std::string image = work.File("report.iso");

  const Result burnt = Run(TALLYRA_CLI_PATH, {"burn", report, "--device", "stdio:" + image});
  ASSERT_EQ(burnt.Status, 0) << burnt.Err;
  EXPECT_TRUE(fs::is_empty(StagingFolder())) << "the staging folder is emptied after the burn";

  const fs::path extracted = work.Path() / "extracted";
  const Result read = Run("/usr/bin/xorriso", {"-indev", image, "-osirrox", "on", "-extract", "/", extracted.string()});
  ASSERT_EQ(read.Status, 0) << read.Err;
  EXPECT_EQ(TempDir::Read((extracted / "FM_REPORT_000123_Z0001-0010.txt").string()), bytes);
}

TEST_F(CliBurn, FailuresEndWithStatusOneAndTheReason) {
  const Result missing = Run(TALLYRA_CLI_PATH, {"burn", work.File("none.txt"), "--device", "stdio:" + work.File("x.iso")});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("none.txt"), std::string::npos) << missing.Err;

  // A file of the same name already waiting in the staging area is not
  // replaced: the burn refuses to stage the new one.
  const std::string report = work.Write("r.txt", "new");
  fs::create_directories(StagingFolder());
  { std::ofstream((StagingFolder() / "r.txt").string()) << "old"; }
  const Result staged = Run(TALLYRA_CLI_PATH, {"burn", report, "--device", "stdio:" + work.File("y.iso")});
  EXPECT_EQ(staged.Status, 1);
  EXPECT_FALSE(staged.Err.empty());

  // A device that cannot be written: the reason, not only the error's name.
  const std::string unwritable = "stdio:" + work.File("no-such-folder/z.iso");
  const Result refused = Run(TALLYRA_CLI_PATH, {"burn", work.Write("s.txt", "s"), "--device", unwritable});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("Cannot write to " + unwritable), std::string::npos) << refused.Err;

  EXPECT_EQ(Run(TALLYRA_CLI_PATH, {"burn"}).Status, 2);
  EXPECT_EQ(Run(TALLYRA_CLI_PATH, {"burn", report, "--speed", "4"}).Status, 2);
}

}  // namespace
}  // namespace tallyra
