// Many tallyra-cli reads at once on one machine, each from an ECR of its
// own, all saving into one folder from one current directory: every read
// keeps its report, its raw copy and their SHA256SUMS lines, "Fiscal.bin"
// is always one read's whole copy, and nothing half-written is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliProcess.h"
#include "cli/ProgramCopy.h"
#include "common/EnvGuard.h"
#include "common/TempDir.h"
#include "sim/ReportStream.h"
#include "sim/TSimEcr.h"

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::Contains;
using testing::EnvGuard;
using testing::TempDir;

constexpr int kCheckSumSize = 2;

// The sample report with `title` as its first line (the report's name).
std::string ReportTitled(const std::string& title) {
  std::string data = sim::SampleReportData();
  data.replace(0, data.find("\r\n"), title);
  return data;
}

class CliReadsAtOnce : public ::testing::Test {
 protected:
  CliReadsAtOnce() { fs::create_directory(work.File("out")); }

  // One simulated ECR for each title, and one read of each started at
  // once, all into "out" from the work folder; the exit statuses.
  std::vector<int> ReadAllAtOnce(const std::vector<std::string>& titles, std::vector<std::string>& errors) {
    std::vector<std::unique_ptr<sim::TSimEcr>> ecrs;
    for (const std::string& title : titles) {
      sim::TSimOptions options;
      options.reportData = ReportTitled(title);
      options.checkSumSize = kCheckSumSize;
      ecrs.push_back(std::make_unique<sim::TSimEcr>(options));
      const std::string stream = sim::BuildReportStream(options.reportData, kCheckSumSize);
      rawCopies.insert(stream.substr(0, stream.size() - sim::kReportEndMarkLength));
      rawCopyOf[title] = stream.substr(0, stream.size() - sim::kReportEndMarkLength);
    }
    std::vector<std::unique_ptr<CliProcess>> reads;
    for (const auto& ecr : ecrs) {
      reads.push_back(std::make_unique<CliProcess>(
          program.Program(),
          std::vector<std::string>{"read", "--port", ecr->PortPath(), "--checksum", std::to_string(kCheckSumSize),
                                   "--z", "1", "10", "--out", "out", "--quiet"},
          work.Path().string()));
    }
    std::vector<int> statuses;
    for (const auto& read : reads) {
      statuses.push_back(read->Wait());
      errors.push_back(read->Err());
    }
    return statuses;
  }

  // The names the lines of "out/SHA256SUMS" give: "DIGEST  NAME".
  std::set<std::string> SumNames() const {
    std::set<std::string> names;
    std::istringstream sums(TempDir::Read(work.File("out/SHA256SUMS")));
    for (std::string line; std::getline(sums, line);) {
      if (line.size() > 66) names.insert(line.substr(66));
    }
    return names;
  }
  static std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // What is left of temporary files in the two folders.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    for (const fs::path& folder : {work.Path(), work.Path() / "out"}) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".~tallyra", 0) == 0) left.push_back(entry.path().string());
      }
    }
    return left;
  }

  // The log beside it is the test's.
  testing::ProgramCopy program;
  TempDir work;
  EnvGuard lcAll{"LC_ALL", "C.UTF-8"};
  /// What the ECRs send but the end mark: data and sum ("Fiscal.bin" must
  /// hold one of them).
  std::set<std::string> rawCopies;
  std::map<std::string, std::string> rawCopyOf;  // by the report's title
};

TEST_F(CliReadsAtOnce, EachReadIntoOneFolderKeepsItsReport) {
  constexpr int kReads = 8;
  std::vector<std::string> titles;
  for (int n = 0; n < kReads; ++n) titles.push_back("FM-REPORT-SHOP-" + std::to_string(n));
  std::vector<std::string> errors;
  const std::vector<int> statuses = ReadAllAtOnce(titles, errors);

  for (int n = 0; n < kReads; ++n) {
    EXPECT_EQ(statuses[n], testing::kExitOk) << errors[n];
    const std::string saved = TempDir::Read(work.File("out/" + titles[n] + ".txt"));
    // The report's own lines: the second line on, as every report has them.
    EXPECT_TRUE(Contains(saved, "Z NR 0012 - 0040\r\n")) << titles[n];
    EXPECT_EQ(saved, TempDir::Read(work.File("out/" + titles[0] + ".txt")));
    EXPECT_EQ(TempDir::Read(work.File("out/" + titles[n] + ".bin")), rawCopyOf[titles[n]]) << titles[n];
  }
  EXPECT_TRUE(rawCopies.count(TempDir::Read(work.File("Fiscal.bin")))) << "Fiscal.bin is no read's whole copy";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  // Every report and raw copy has its line in the folder's SHA256SUMS, and
  // each line holds.
  EXPECT_EQ(SumNames(), [&] {
    std::set<std::string> names;
    for (const std::string& title : titles) names.insert({title + ".txt", title + ".bin"});
    return names;
  }());
  CliProcess verify(program.Program(), {"verify", "out"}, work.Path().string());
  EXPECT_EQ(verify.Wait(), testing::kExitOk) << verify.Out() << verify.Err();
}

// Reports of the same name at once: one is saved, whole; every other read
// says that the name exists and keeps it as it is, never half-replaced.
TEST_F(CliReadsAtOnce, ReportsOfOneNameAreSavedOnceAndTheOthersSaySo) {
  const std::vector<std::string> titles(4, "FM-REPORT-SAME");
  std::vector<std::string> errors;
  const std::vector<int> statuses = ReadAllAtOnce(titles, errors);
  int saved = 0;
  for (std::size_t n = 0; n < titles.size(); ++n) {
    if (statuses[n] == testing::kExitOk) {
      ++saved;
      continue;
    }
    EXPECT_EQ(statuses[n], testing::kExitFailure);
    EXPECT_TRUE(Contains(errors[n], "FM-REPORT-SAME.txt already exists; it was not replaced")) << errors[n];
  }
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(Contains(TempDir::Read(work.File("out/FM-REPORT-SAME.txt")), "Z NR 0012 - 0040\r\n"));
  EXPECT_EQ(TempDir::Read(work.File("out/FM-REPORT-SAME.bin")), rawCopyOf["FM-REPORT-SAME"]);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  // One line for the report and one for its raw copy, none twice.
  EXPECT_EQ(Lines(TempDir::Read(work.File("out/SHA256SUMS"))), 2u);
  EXPECT_EQ(SumNames(), (std::set<std::string>{"FM-REPORT-SAME.txt", "FM-REPORT-SAME.bin"}));
}

}  // namespace
}  // namespace tallyra
