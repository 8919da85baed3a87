/*
 * Checks how a disc's contents are assembled. DiscVolumeName makes the volume label from a
 * report's name, and DiscFilesFor pairs each report with its raw copy. WriteDiscIndex writes
 * README.txt and SHA256SUMS for the staged files, and AddEarlierDiscIndex merges an earlier burn's
 * index into them. BurnReportsWithComBurner runs these steps and burns the result. The index is
 * checked against known SHA-256 digests and, where it is installed, against sha256sum itself.
 */
#include "burn/DiscContents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "burn/BurnFlow.h"
#include "burn/BurnTestKit.h"
#include "common/TempDir.h"
#include "support/AtomicFile.h"
#include "support/Sha256.h"

namespace tallyra::burn {
namespace {

using testing::TempDir;

// The label is the name without its extension, upper-cased, with letters such as Ł and ż reduced
// to L and Z. Each run of other characters becomes one "_", with none at either end. A name left
// empty becomes TALLYRA_REPORT.
TEST(DiscVolumeName, IsMadeFromTheReportsName) {
  const struct {
    std::string Name;
    std::string Volume;
  } cases[] = {
      {"FM-REPORT-000123-Z0012-0040.txt", "FM_REPORT_000123_Z0012_0040"},
      {"RAPORT PEŁNY.txt", "RAPORT_PELNY"},
      {"ŁÓDŹ żółć.txt", "LODZ_ZOLC"},
      {"raport okresowy", "RAPORT_OKRESOWY"},
      {"__a  *  b__.txt", "A_B"},
      {"report.txt", "REPORT"},
      {"€€€.txt", "TALLYRA_REPORT"},
      {".txt", "TALLYRA_REPORT"},
      // At most 32 characters, and no "_" left at the cut.
      {"RAPORT OKRESOWY PEŁNY Z NR 0012 - 0040.txt", "RAPORT_OKRESOWY_PELNY_Z_NR_0012"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.txt", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
  };
  // The first long name would give RAPORT_OKRESOWY_PELNY_Z_NR_0012_0040, 36 characters. Its cut at
  // 32 ends in "_", which is dropped, leaving 31. The second keeps exactly 32: 26 letters and
  // 012345.
  for (const auto& c : cases) EXPECT_EQ(DiscVolumeName(c.Name), c.Volume) << c.Name;
}

TEST(WriteDiscIndex, WritesTheReadmeAndASha256sumsOfEveryFile) {
  TempDir dir;
  dir.Write("R.txt", "abc");
  dir.Write("R.bin", "");
  // R.bin is empty, so its digest is the one of no bytes.
  const TDiscIndexResult result = WriteDiscIndex(dir.Path().string(), {"R.txt", "R.bin"});
  ASSERT_EQ(result.Error, 0) << result.Path;
  const std::string readme = TempDir::Read(dir.File("README.txt"));
  EXPECT_EQ(readme, DiscReadmeText({"R.txt", "R.bin"}));
  // README.txt must tell how to check the disc with both tools. It lists the files indented by
  // four spaces with CRLF ends, and README.txt itself comes last.
  for (const char* part : {"sha256sum -c SHA256SUMS", "tallyra-cli verify", "    R.txt\r\n    R.bin\r\n    README.txt\r\n"}) {
    EXPECT_NE(readme.find(part), std::string::npos) << part;
  }
  // Digests of "abc" and of nothing, from FIPS 180 and sha256sum.
  const std::string manifest = TempDir::Read(dir.File("SHA256SUMS"));
  const std::string files =
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  R.txt\n"
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  R.bin\n";
  EXPECT_EQ(manifest.substr(0, files.size()), files);
  // One entry for README.txt follows the two given ones: 64 hex digits, then "  README.txt\n",
  // which is 13 characters.
  EXPECT_EQ(manifest.size(), files.size() + 64 + 13);
  EXPECT_EQ(manifest.substr(files.size() + 64), "  README.txt\n");
  // Where sha256sum is installed, the manifest must also pass its strict check, run inside the
  // folder.
  if (std::system("command -v sha256sum >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("cd '" + dir.Path().string() + "' && sha256sum --quiet --strict -c SHA256SUMS").c_str()), 0);
  }

  // A file that cannot be read stops the index with its errno and its path.
  const TDiscIndexResult missing = WriteDiscIndex(dir.Path().string(), {"gone.txt"});
  EXPECT_EQ(missing.Error, ENOENT);
  EXPECT_EQ(missing.Path, dir.File("gone.txt"));
}

// A disc burnt a second time: the index of its earlier burn is taken
// over for the files this burn leaves in place, so that SHA256SUMS and
// README.txt cover the whole disc; a file this burn writes anew has its
// new digest, and names that are no files of the disc's root are dropped.
TEST(AddEarlierDiscIndex, CoversTheEarlierFilesThatStayOnTheDisc) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string old(64, '1');
  TempDir dir;
  dir.Write("B.txt", "abc");
  ASSERT_EQ(WriteDiscIndex(dir.Path().string(), {"B.txt"}).Error, 0);
  const std::string staged = TempDir::Read(dir.File("SHA256SUMS"));

  // Nothing earlier to take over: the index stays as it was.
  for (const std::string& earlier : std::vector<std::string>{"", "# no entries\n", old + "  B.txt\n" + old + "  README.txt\n"}) {
    ASSERT_EQ(AddEarlierDiscIndex(dir.Path().string(), earlier).Error, 0);
    EXPECT_EQ(TempDir::Read(dir.File("SHA256SUMS")), staged);
  }

  // A.txt and A.bin stay ahead of this burn's entries, in their earlier order. B.txt's old digest
  // gives way to the digest of "abc", and README.txt gets the digest of the new README. The
  // entries ../outside and sub/x, and the line "not an entry", leave no trace.
  const std::string earlier = std::string(64, 'a') + "  A.txt\n" + std::string(64, 'b') + "  A.bin\n" + old +
                              "  B.txt\n" + old + "  README.txt\n" + old + "  ../outside\n" + old + "  sub/x\n" +
                              "not an entry\n";
  ASSERT_EQ(AddEarlierDiscIndex(dir.Path().string(), earlier).Error, 0);
  const std::string readme = TempDir::Read(dir.File("README.txt"));
  EXPECT_EQ(readme, DiscReadmeText({"A.txt", "A.bin", "B.txt"}));
  EXPECT_EQ(TempDir::Read(dir.File("SHA256SUMS")), std::string(64, 'a') + "  A.txt\n" + std::string(64, 'b') +
                                                       "  A.bin\n" + abc + "  B.txt\n" +
                                                       tallyra::support::Sha256Hex(readme) + "  README.txt\n");

  EXPECT_EQ(AddEarlierDiscIndex(dir.File("no-such-folder"), earlier).Error, 0);  // no index, nothing done
}

TEST(DiscFilesFor, EachReportTakesItsRawCopyAlongOnce) {
  TempDir dir;
  const std::string a = dir.Write("A.txt", "a");
  const std::string aRaw = dir.Write("A.bin", "a");
  const std::string bRaw = dir.Write("B.bin", "b");
  const std::string b = dir.Write("B.txt", "b");
  const std::string c = dir.Write("C.txt", "c");  // no raw copy
  const std::string sums = dir.Write("SHA256SUMS", "");
  const std::string readme = dir.Write("README.txt", "");
  std::vector<std::string> leftOut;
  // Traced: A.txt brings A.bin, B.bin brings B.txt after it, and C.txt has no partner. The later
  // A.bin and ./A.txt name files already taken and are skipped. SHA256SUMS and README.txt go to
  // leftOut.
  EXPECT_EQ(DiscFilesFor({a, bRaw, sums, c, aRaw, dir.Path().string() + "/./A.txt", readme}, leftOut),
            (std::vector<std::string>{a, aRaw, bRaw, b, c}));
  EXPECT_EQ(leftOut, (std::vector<std::string>{sums, readme}));
}

using BurnReportsTest = testing::BurnFixture;

TEST_F(BurnReportsTest, TheDiscHoldsTheReportsTheirRawCopiesAndItsIndex) {
  const std::string report = root_.Write("RAPORT PEŁNY.txt", "report\r\n");
  root_.Write("RAPORT PEŁNY.bin", "raw");
  const std::string other = root_.Write("other.txt", "other\r\n");
  const TBurnOutcome outcome = BurnReportsWithComBurner({report, other}, Options(Image()));
  ASSERT_TRUE(outcome.ok) << outcome.message;
  // The message lists the burnt files in order, index files last. The label comes from the first
  // report's name.
  EXPECT_EQ(outcome.message, "Burnt RAPORT PEŁNY.txt, RAPORT PEŁNY.bin, other.txt, README.txt, SHA256SUMS to " +
                                 Image() + " as volume RAPORT_PELNY");
  const auto files = testing::ReadImage(root_.File("x.iso"));
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 5u);
  EXPECT_EQ(files->at("RAPORT PEŁNY.txt"), "report\r\n");
  EXPECT_EQ(files->at("RAPORT PEŁNY.bin"), "raw");
  EXPECT_EQ(files->at("README.txt"), DiscReadmeText({"RAPORT PEŁNY.txt", "RAPORT PEŁNY.bin", "other.txt"}));
  EXPECT_NE(files->at("SHA256SUMS").find("  other.txt\n"), std::string::npos);
  EXPECT_EQ(testing::FolderNames(StagingDir()), std::vector<std::string>{});
  // The label reaches the burner once, as -volid.
  ASSERT_EQ(runner_->CallsWith("-volid"), 1);
}

TEST_F(BurnReportsTest, SaysWhyItFailedAndLeavesNothingStaged) {
  const std::string report = root_.Write("R.txt", "report");
  root_.Write("R.bin", "raw");
  // Three inputs are turned away with a reason: a missing file, two files with one base name, and
  // a list holding only an index file.
  EXPECT_EQ(BurnReportsWithComBurner({report, root_.File("missing.txt")}, Options(Image())).message,
            "No such file: " + root_.File("missing.txt"));
  std::filesystem::create_directories(root_.File("sub"));
  root_.Write("sub/R.txt", "another report of that name");
  EXPECT_EQ(BurnReportsWithComBurner({report, root_.File("sub/R.txt")}, Options(Image())).message,
            "Two files to burn are named R.txt; the disc holds one");
  EXPECT_EQ(BurnReportsWithComBurner({root_.Write("SHA256SUMS", "")}, Options(Image())).message,
            "No report to burn: SHA256SUMS and README.txt are made for each disc");

  // A README.txt already waiting: what this burn staged before it goes
  // again, the file that was waiting stays.
  std::filesystem::create_directories(StagingDir());
  root_.Write("staging/README.txt", "staged before");
  const TBurnOutcome staged = BurnReportsWithComBurner({report}, Options(Image()));
  EXPECT_FALSE(staged.ok);
  EXPECT_EQ(staged.message.rfind("Cannot stage README.txt: A file named README.txt is already waiting in ", 0), 0u)
      << staged.message;
  // R.txt and R.bin, staged by this attempt, are gone. Only the README.txt that was waiting
  // remains, and no -commit is made.
  EXPECT_EQ(testing::FolderNames(StagingDir()), std::vector<std::string>{"README.txt"});
  EXPECT_EQ(runner_->CallsWith("-commit"), 0);
}

}  // namespace
}  // namespace tallyra::burn
