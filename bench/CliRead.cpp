#include "CliRead.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "ChildProgram.h"
#include "ReportData.h"

namespace tallyra::bench {

namespace {

constexpr std::size_t kReportBytes = 64u << 10;
constexpr int kBaud = 38400;
constexpr int kCheckSumSize = 4;
constexpr int kEndMarkLength = 24;
constexpr double kBudgetOverWire = 1.0;

bool WaitForPath(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Wall time of one `tallyra-cli read`.
double ReadOnce(const std::string& cli, int run) {
  const std::filesystem::path dir = std::filesystem::current_path() / ("cli-" + std::to_string(run));
  std::filesystem::create_directories(dir / "out");
  const std::string report = (dir / "report.bin").string();
  std::ofstream(report, std::ios::binary) << MakeReportData(kReportBytes).substr(0, kReportBytes);
  const std::filesystem::path link = dir / "ecr";

  ChildProgram ecr(cli,
                   {"simulate", "--link", link.string(), "--report", report, "--checksum",
                    std::to_string(kCheckSumSize), "--speed", std::to_string(kBaud), "--pace"},
                   (dir / "simulate.log").string());
  if (!WaitForPath(link, std::chrono::seconds(10))) throw std::runtime_error("tallyra-cli simulate did not start");

  const auto start = std::chrono::steady_clock::now();
  ChildProgram read(cli,
                    {"read", "--port", link.string(), "--speed", std::to_string(kBaud), "--checksum",
                     std::to_string(kCheckSumSize), "--z", "1", "10", "--out", (dir / "out").string(),
                     "--force"},
                    (dir / "read.log").string());
  const int status = read.Wait();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) {
    throw std::runtime_error("tallyra-cli read ended with status " + std::to_string(status) + "; see " +
                             (dir / "read.log").string());
  }
  return seconds;
}

}  // namespace

std::vector<TFigure> CliReadFigures(const TOptions& options) {
  // Ten bits a byte: data, sum and end mark.
  const double wire = (kReportBytes + kCheckSumSize + kEndMarkLength) * 10.0 / kBaud;
  TFigure figure{"`tallyra-cli read`, 64 KB report paced at 38400 baud", 0, "s", wire + kBudgetOverWire,
                 false};
  if (!std::filesystem::exists(options.CliPath)) {
    figure.Skipped = "tallyra-cli not built";
    return {figure};
  }
  std::vector<double> walls;
  for (int i = 0; i < options.Runs; ++i) walls.push_back(ReadOnce(options.CliPath, i));
  figure.Value = Median(walls);
  char note[200];
  std::snprintf(note, sizeof note,
                "wall time of the whole command (session and read); wire time %.2f s + %.1f s; "
                "median of %d",
                wire, kBudgetOverWire, options.Runs);
  figure.Note = note;
  return {figure};
}

}  // namespace tallyra::bench
