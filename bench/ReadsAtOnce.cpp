/*
 * Starts 32 simulated ECRs as `tallyra-cli simulate` children, each on its own link, paced at
 * 38400 baud, with a 64 KB report whose first line names it. Each run then times one `tallyra-cli
 * read` alone and 32 at once, each batch into its own folder. A batch counts only once every
 * report, raw copy and manifest line is found. The figures are the median ratio of batch wall time
 * to the single read, and the median processor time per read in the batch, budgeted against one
 * report's line time.
 */
#include "ReadsAtOnce.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "ChildProgram.h"
#include "ReportData.h"

namespace tallyra::bench {

namespace {

namespace fs = std::filesystem;

// One simulated ECR per concurrent read; ReportTitle numbers them 00 to 31 so each report has its
// own title.
constexpr int kEcrs = 32;
constexpr std::size_t kReportBytes = 64u << 10;
constexpr int kBaud = 38400;
constexpr int kCheckSumSize = 4;
/// 32 reads at once may take this much longer than one alone.
constexpr double kBudgetSlowdown = 1.3;
/// A read may keep a processor busy for this share of its wire time.
constexpr double kBudgetCpuShareOfWire = 0.05;

// The report of ECR `n`: its first line, which names the saved file, is
// its own.
std::string ReportTitle(int n) {
  char title[32];
  std::snprintf(title, sizeof title, "FM-REPORT-SHOP-%02d", n);
  return title;
}

std::string ReportOf(int n) {
  // MakeReportData may run past the size it is given, so substr keeps exactly 64 KB. The first
  // line, up to its first CR or LF, then becomes this ECR's title; for example, n = 7 gives
  // "FM-REPORT-SHOP-07".
  std::string data = MakeReportData(kReportBytes).substr(0, kReportBytes);
  data.replace(0, data.find_first_of("\r\n"), ReportTitle(n));
  return data;
}

// Processor time of the children that have ended and been waited for.
double EndedChildrenCpuSeconds() {
  // RUSAGE_CHILDREN covers only children already waited for, so the still-running simulators are
  // not in it. The difference around a batch holds that batch's reads once all of them have been
  // waited on.
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TBatch {
  double Wall = 0;
  double CpuPerRead = 0;
};

// Starts a read of ECRs 0..count-1 at once, all into `out` (one current
// folder for all, so one "Fiscal.bin"); waits for all; throws unless
// every one saved its report.
TBatch ReadAtOnce(const std::string& cli, const fs::path& dir, int count, const fs::path& out) {
  fs::create_directories(out);
  const double cpuBefore = EndedChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<ChildProgram>> reads;
  for (int n = 0; n < count; ++n) {
    reads.push_back(std::make_unique<ChildProgram>(
        cli,
        std::vector<std::string>{"read", "--port", (dir / ("ecr-" + std::to_string(n))).string(), "--speed",
                                 std::to_string(kBaud), "--checksum", std::to_string(kCheckSumSize), "--z", "1",
                                 "10", "--out", out.string(), "--quiet"},
        (out / ("read-" + std::to_string(n) + ".log")).string()));
  }
  int failed = 0;
  // Every read is waited for before the clock stops, so Wall is the time to the slowest read.
  for (auto& read : reads) failed += read->Wait() != 0 ? 1 : 0;
  TBatch batch;
  batch.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  batch.CpuPerRead = (EndedChildrenCpuSeconds() - cpuBefore) / count;
  for (int n = 0; n < count; ++n) {
    // A read counts as saved only when both its title's .txt and .bin exist in the shared folder.
    if (!fs::exists(out / (ReportTitle(n) + ".txt")) || !fs::exists(out / (ReportTitle(n) + ".bin"))) ++failed;
  }
  if (failed != 0) {
    throw std::runtime_error(std::to_string(failed) + " of " + std::to_string(count) +
                             " reads at once saved no report or raw copy; see " + out.string());
  }
  // Each report and raw copy has its line in the folder's manifest.
  std::ifstream sums(out / "SHA256SUMS");
  int lines = 0;
  for (std::string line; std::getline(sums, line);) ++lines;
  // One manifest line per report and one per raw copy: 32 reads at once need 64 lines.
  if (lines != 2 * count) {
    throw std::runtime_error("SHA256SUMS of " + out.string() + " has " + std::to_string(lines) + " lines, not " +
                             std::to_string(2 * count));
  }
  return batch;
}

}  // namespace

std::vector<TFigure> ReadsAtOnceFigures(const TOptions& options) {
  const double wire = WireSeconds(kReportBytes, kCheckSumSize, kBaud);
  TFigure slowdown{"32 `tallyra-cli read` at once (64 KB each, 38400 baud): wall time / one read alone", 0, "x",
                   kBudgetSlowdown, false};
  // The budget is 5 % of one report's line time: at least (65536 + 4) bytes × 10 bits / 38400 ≈
  // 17.07 s, so about 0.85 s.
  TFigure cpu{"processor time per read, 32 at once", 0, "s", wire * kBudgetCpuShareOfWire, false};
  if (!fs::exists(options.CliPath)) {
    slowdown.Skipped = cpu.Skipped = "tallyra-cli not built";
    return {slowdown, cpu};
  }
  const fs::path dir = fs::current_path() / "at-once";
  fs::create_directories(dir);
  // The simulated ECRs, each on its own line, each with its own report.
  std::vector<std::unique_ptr<ChildProgram>> ecrs;
  for (int n = 0; n < kEcrs; ++n) {
    const std::string report = (dir / ("report-" + std::to_string(n) + ".bin")).string();
    std::ofstream(report, std::ios::binary) << ReportOf(n);
    const fs::path link = dir / ("ecr-" + std::to_string(n));
    ecrs.push_back(std::make_unique<ChildProgram>(
        options.CliPath,
        std::vector<std::string>{"simulate", "--link", link.string(), "--report", report, "--checksum",
                                 std::to_string(kCheckSumSize), "--speed", std::to_string(kBaud), "--pace"},
        (dir / ("simulate-" + std::to_string(n) + ".log")).string()));
  }
  for (int n = 0; n < kEcrs; ++n) {
    // Reads start only after every simulator's link path appears, each given up to 20 s.
    if (!WaitForPath(dir / ("ecr-" + std::to_string(n)), std::chrono::seconds(20))) {
      throw std::runtime_error("tallyra-cli simulate did not start");
    }
  }

  std::vector<double> alone;
  std::vector<double> together;
  std::vector<double> ratios;
  std::vector<double> cpuAlone;
  std::vector<double> cpuTogether;
  for (int run = 0; run < options.Runs; ++run) {
    // In each run the single read and the batch of 32 go back to back against the same simulators.
    // Each ratio pairs them within one run before the median is taken.
    const TBatch one = ReadAtOnce(options.CliPath, dir, 1, dir / ("alone-" + std::to_string(run)));
    const TBatch all = ReadAtOnce(options.CliPath, dir, kEcrs, dir / ("together-" + std::to_string(run)));
    alone.push_back(one.Wall);
    together.push_back(all.Wall);
    ratios.push_back(all.Wall / one.Wall);
    cpuAlone.push_back(one.CpuPerRead);
    cpuTogether.push_back(all.CpuPerRead);
  }
  slowdown.Value = Median(ratios);
  cpu.Value = Median(cpuTogether);
  char note[320];
  std::snprintf(note, sizeof note,
                "all %d reports, raw copies and SHA256SUMS lines saved into one folder each time; one read alone %.2f s, %d at once %.2f s "
                "(wire time %.2f s); median of %d",
                kEcrs, Median(alone), kEcrs, Median(together), wire, options.Runs);
  slowdown.Note = note;
  std::snprintf(note, sizeof note,
                "user + system time of the %d read processes / %d (one read alone: %.3f s); budget %.0f %% of "
                "the wire time; median of %d",
                kEcrs, kEcrs, Median(cpuAlone), kBudgetCpuShareOfWire * 100, options.Runs);
  cpu.Note = note;
  return {slowdown, cpu};
}

}  // namespace tallyra::bench
