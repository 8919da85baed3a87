/*
 * Saves a small report with its raw copy into a temporary folder. Then it checks that VerifyFolder
 * and VerifyFile give one line per file: OK while the folder is as saved, and FAILED with what
 * differs after each single change. The changes are an edited byte, a forged pair, a removed or
 * unlisted file, and a missing or damaged SHA256SUMS. A verdict's Line takes the name it shows.
 */
#include "app/EvidenceCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ReportFile.h"
#include "common/TempDir.h"

namespace tallyra::app {
namespace {

using testing::TempDir;

// A report of three lines as the ECR sends it (data, then a 4-byte sum
// 0x00000596 counted outside the program), and the report file it makes.
const std::string kData = "NR01\r\nSUMA 12.50\r\n)ODZ\r\nEND\r\n";
// The raw copy is the data lines followed by the 4-byte sum, so a changed data byte breaks the sum
// unless the sum changes with it.
const std::string kRaw = kData + std::string("\x00\x00\x05\x96", 4);
const std::string kSaved = "SUMA 12.50\r\n\xA3ODZ\r\n";

// Each verdict is rendered under its own name, in the order the check returns them.
std::vector<std::string> Lines(const std::vector<TEvidenceVerdict>& verdicts) {
  std::vector<std::string> lines;
  for (const TEvidenceVerdict& verdict : verdicts) lines.push_back(verdict.Line(verdict.Name));
  return lines;
}

// A folder as a save leaves it: NR01.txt, NR01.bin and SHA256SUMS.
class EvidenceCheckTest : public ::testing::Test {
 protected:
  // SaveReport writes the two given lines, each ended by CR LF as kSaved shows, beside the raw
  // copy and a SHA256SUMS that lists both.
  void SetUp() override {
    ASSERT_EQ(SaveReport(folder, "NR01.txt", {"SUMA 12.50", "\xA3ODZ"}, &kRaw, false).Result, TSaveResult::Saved);
    ASSERT_EQ(TempDir::Read(dir.File("NR01.txt")), kSaved);
  }
  TempDir dir;
  std::string folder = dir.Path().string();
};

TEST_F(EvidenceCheckTest, AFolderAsSavedHolds) {
  // Fiscal.bin and notes.pdf bring no verdict, while an unlisted NR02.txt does (AReportNotListed).
  dir.Write("Fiscal.bin", "scratch copy, not evidence");
  dir.Write("notes.pdf", "not a report");
  EXPECT_EQ(Lines(VerifyFolder(folder)),
            (std::vector<std::string>{
                "NR01.txt: OK (SHA-256 as listed; the same as the report made again from NR01.bin)",
                "NR01.bin: OK (SHA-256 as listed; the ECR's sum holds with 2 and 4 bytes)"}));
  // Checked alone, the raw copy gets the same verdict as in the folder.
  EXPECT_EQ(VerifyFile(dir.File("NR01.bin")).Line("x"), "x: OK (SHA-256 as listed; the ECR's sum holds with 2 and 4 bytes)");
}

struct Change {
  const char* Name;
  std::function<void(const TempDir& dir)> Make;
  std::vector<std::string> Lines;
};

// Each case starts from the folder SetUp saved, then applies its Make.
class EvidenceChanges : public EvidenceCheckTest, public ::testing::WithParamInterface<Change> {};

TEST_P(EvidenceChanges, AreNamedWithWhatDiffers) {
  GetParam().Make(dir);
  const std::vector<TEvidenceVerdict> verdicts = VerifyFolder(folder);
  EXPECT_EQ(Lines(verdicts), GetParam().Lines);
  // Besides matching the exact lines, every change must leave at least one verdict failing.
  EXPECT_TRUE(std::any_of(verdicts.begin(), verdicts.end(), [](const TEvidenceVerdict& v) { return !v.Ok(); }));
}

const std::string kTxtOk = "NR01.txt: OK (SHA-256 as listed; the same as the report made again from NR01.bin)";
const std::string kBinOk = "NR01.bin: OK (SHA-256 as listed; the ECR's sum holds with 2 and 4 bytes)";

INSTANTIATE_TEST_SUITE_P(
    Folders, EvidenceChanges,
    ::testing::Values(
        Change{"OneByteOfTheReport",
               [](const TempDir& d) { d.Write("NR01.txt", "SUMA 12.60\r\n\xA3ODZ\r\n"); },
               {"NR01.txt: FAILED: its SHA-256 differs from SHA256SUMS; differs from the report made again from "
                "NR01.bin at byte 9 (line 1)",
                kBinOk}},
        Change{"OneByteOfTheRawCopy",
               [](const TempDir& d) { d.Write("NR01.bin", "NR01\r\nSUMA 12.60\r\n)ODZ\r\nEND\r\n" + std::string("\x00\x00\x05\x96", 4)); },
               {"NR01.txt: FAILED: cannot be made again: the ECR's sum of NR01.bin does not hold (SHA-256 as listed)",
                "NR01.bin: FAILED: its SHA-256 differs from SHA256SUMS; the ECR's sum does not hold, with 2 bytes or "
                "with 4"}},
        // A raw copy and a report that both changed, the sum made good: the
        // digests give them away.
        Change{"ReportAndRawCopyForgedTogether",
               [](const TempDir& d) {
                 // One data byte rises by one and so does the sum's last byte; the ECR's sum still
                 // holds, so only the digests catch the change.
                 d.Write("NR01.bin", "NR01\r\nSUMA 12.60\r\n)ODZ\r\nEND\r\n" + std::string("\x00\x00\x05\x97", 4));
                 d.Write("NR01.txt", "SUMA 12.60\r\n\xA3ODZ\r\n");
               },
               {"NR01.txt: FAILED: its SHA-256 differs from SHA256SUMS (the same as the report made again from "
                "NR01.bin)",
                "NR01.bin: FAILED: its SHA-256 differs from SHA256SUMS (the ECR's sum holds with 2 and 4 bytes)"}},
        Change{"AListedFileGone", [](const TempDir& d) { std::filesystem::remove(d.File("NR01.bin")); },
               {"NR01.txt: OK (SHA-256 as listed)", "NR01.bin: FAILED: listed in SHA256SUMS but missing"}},
        Change{"AReportNotListed", [](const TempDir& d) { d.Write("NR02.txt", "x\r\n"); },
               {kTxtOk, kBinOk, "NR02.txt: FAILED: not listed in SHA256SUMS"}},
        Change{"NoManifest", [](const TempDir& d) { std::filesystem::remove(d.File("SHA256SUMS")); },
               {"SHA256SUMS: FAILED: missing",
                "NR01.bin: FAILED: no SHA256SUMS beside it (the ECR's sum holds with 2 and 4 bytes)",
                "NR01.txt: FAILED: no SHA256SUMS beside it (the same as the report made again from NR01.bin)"}},
        Change{"ALineThatIsNoEntryAndANameLeadingOut",
               [](const TempDir& d) {
                 d.Write("SHA256SUMS", TempDir::Read(d.File("SHA256SUMS")) + "garbage\n\n" +
                                           std::string(64, '0') + "  ../outside.txt\n");
               },
               {kTxtOk, kBinOk, "SHA256SUMS line 3: FAILED: not a check sum line",
                "../outside.txt: FAILED: its name in SHA256SUMS leads out of the folder"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without SHA256SUMS the raw copy fails, yet its ECR's sum is still checked. An empty SHA256SUMS
// turns the failure into "not listed", and a missing file fails with no sum check.
TEST(EvidenceCheck, ASingleFileIsCheckedAgainstTheManifestBesideIt) {
  TempDir dir;
  const std::string raw = dir.Write("A.bin", std::string("AB\x00\x83", 4));  // a 2-byte sum only
  EXPECT_EQ(VerifyFile(raw).Line(raw), raw + ": FAILED: no SHA256SUMS beside it (the ECR's sum holds with 2 bytes)");
  dir.Write("SHA256SUMS", "");
  EXPECT_EQ(VerifyFile(raw).Line("A.bin"), "A.bin: FAILED: not listed in SHA256SUMS (the ECR's sum holds with 2 bytes)");
  EXPECT_EQ(VerifyFile(dir.File("none.txt")).Line("none.txt"), "none.txt: FAILED: missing");
}

}  // namespace
}  // namespace tallyra::app
