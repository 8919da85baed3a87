// tallyra-cli burn: a report file burnt to an image file through the
// burning component, read back with xorriso.
#include <gtest/gtest.h>

#include <algorithm>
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

  using Result = testing::CliResult;
  Result Run(const std::string& program, const std::vector<std::string>& args) {
    return testing::RunCli(program, args, work.Path().string());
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

// The disc proves itself: a read's report burnt to an image with its raw
// copy passes `verify` on the image (read without mounting); one byte
// changed in the report or in its raw copy fails it, naming the file.
TEST_F(CliBurn, VerifyPassesOnABurntImageAndNamesAFileWithAByteChanged) {
  const Result demo = Run(TALLYRA_CLI_PATH, {"demo", "--out", work.Path().string()});
  ASSERT_EQ(demo.Status, 0) << demo.Err;
  const std::string report = "FM-REPORT-000123-Z0012-0040.txt";
  const std::string raw = "FM-REPORT-000123-Z0012-0040.bin";
  const std::string image = work.File("evidence.iso");
  const Result burnt = Run(TALLYRA_CLI_PATH, {"burn", work.File(report), "--device", "stdio:" + image});
  ASSERT_EQ(burnt.Status, 0) << burnt.Err;
  EXPECT_NE(burnt.Out.find("as volume FM_REPORT_000123_Z0012_0040"), std::string::npos) << burnt.Out;

  const Result good = Run(TALLYRA_CLI_PATH, {"verify", image});
  EXPECT_EQ(good.Status, 0) << good.Out << good.Err;
  EXPECT_EQ(good.Out,
            image + ":/" + report + ": OK (SHA-256 as listed; the same as the report made again from " + raw + ")\n" +
                image + ":/" + raw + ": OK (SHA-256 as listed; the ECR's sum holds with 2 and 4 bytes)\n" + image +
                ":/README.txt: OK (SHA-256 as listed)\n");
  // The folder the files came from holds as well.
  EXPECT_EQ(Run(TALLYRA_CLI_PATH, {"verify", work.Path().string(), work.File(report)}).Status, 0);

  const std::string original = TempDir::Read(image);
  for (const std::string& changed : {report, raw}) {
    SCOPED_TRACE(changed);
    // The file's bytes lie in the image as they are: change one of them.
    std::string bytes = original;
    const std::string content = TempDir::Read(work.File(changed));
    const std::size_t at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(content, at + 1), std::string::npos);
    bytes[at + 40] = static_cast<char>(bytes[at + 40] ^ 0x01);
    work.Write("evidence.iso", bytes);
    const Result bad = Run(TALLYRA_CLI_PATH, {"verify", image});
    EXPECT_EQ(bad.Status, 1) << bad.Out;
    EXPECT_NE(bad.Out.find(image + ":/" + changed + ": FAILED: its SHA-256 differs from SHA256SUMS"), std::string::npos)
        << bad.Out;
  }
  work.Write("evidence.iso", original);
  EXPECT_EQ(Run(TALLYRA_CLI_PATH, {"verify", image}).Status, 0);

  const Result notAnImage = Run(TALLYRA_CLI_PATH, {"verify", work.Write("broken.iso", std::string(40000, '\0'))});
  EXPECT_EQ(notAnImage.Status, 1);
  EXPECT_EQ(Run(TALLYRA_CLI_PATH, {"verify"}).Status, 2);
  EXPECT_EQ(Run(TALLYRA_CLI_PATH, {"verify", image, "--quick"}).Status, 2);
}

// A disc burnt a second time keeps the proof of the first burn's report:
// the new session's SHA256SUMS lists the earlier files too, and verify
// passes on the whole disc.
TEST_F(CliBurn, ASecondBurnToTheSameDiscKeepsTheIndexOfTheFirst) {
  const Result demo = Run(TALLYRA_CLI_PATH, {"demo", "--out", work.Path().string()});
  ASSERT_EQ(demo.Status, 0) << demo.Err;
  const std::string report = "FM-REPORT-000123-Z0012-0040.txt";
  const std::string raw = "FM-REPORT-000123-Z0012-0040.bin";
  work.Write("LATER.txt", "a later report\r\n");
  const std::string image = work.File("twice.iso");
  ASSERT_EQ(Run(TALLYRA_CLI_PATH, {"burn", work.File(report), "--device", "stdio:" + image}).Status, 0);
  const Result second = Run(TALLYRA_CLI_PATH, {"burn", work.File("LATER.txt"), "--device", "stdio:" + image});
  ASSERT_EQ(second.Status, 0) << second.Err;

  const Result verified = Run(TALLYRA_CLI_PATH, {"verify", image});
  EXPECT_EQ(verified.Status, 0) << verified.Out << verified.Err;
  for (const std::string& name : {report, raw, std::string("LATER.txt"), std::string("README.txt")}) {
    EXPECT_NE(verified.Out.find(image + ":/" + name + ": OK (SHA-256 as listed"), std::string::npos)
        << name << "\n" << verified.Out;
  }
}

// Several reports on one disc, each with its raw copy.
TEST_F(CliBurn, BurnsSeveralReportsWithTheirRawCopies) {
  work.Write("A.txt", "a\r\n");
  work.Write("A.bin", "raw a");
  work.Write("B.txt", "b\r\n");
  const std::string image = work.File("two.iso");
  const Result burnt = Run(TALLYRA_CLI_PATH, {"burn", work.File("A.txt"), work.File("B.txt"), "--device", "stdio:" + image});
  ASSERT_EQ(burnt.Status, 0) << burnt.Err;
  const fs::path extracted = work.Path() / "extracted";
  ASSERT_EQ(Run("/usr/bin/xorriso", {"-indev", image, "-osirrox", "on", "-extract", "/", extracted.string()}).Status, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(extracted)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.bin", "A.txt", "B.txt", "README.txt", "SHA256SUMS"}));
  EXPECT_EQ(TempDir::Read((extracted / "A.bin").string()), "raw a");
}

}  // namespace
}  // namespace tallyra
