/*
 * Measures `tallyra-cli decode` of a generated 50 MB raw copy, run as a separate process.
 * CliDecodeFigures writes the copy once and runs the decode options.Runs times through
 * RunMeasured, taking the median CPU seconds and peak-memory ratio. It then starts the decode once
 * for each interrupt delay with ChildProgram, sends SIGINT after that delay and keeps the slowest
 * time from signal to exit. When the command-line program is missing, all three figures come back
 * skipped.
 */
#include "CliDecode.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "ChildProgram.h"
#include "ReportData.h"
#include "sim/ReportStream.h"

namespace tallyra::bench {

namespace {

// 50 << 20 is 52,428,800 data bytes passed to MakeReportData.
constexpr std::size_t kFileBytes = 50u << 20;
constexpr int kCheckSumSize = 4;
constexpr double kBudgetSeconds = 2.0;
constexpr double kBudgetPeakRatio = 3.0;
constexpr double kBudgetInterruptSeconds = 0.2;
// When the interrupt comes, counted from the start: the program is then
// reading, checking, decoding or printing the report.
constexpr int kInterruptAfterMs[] = {60, 120, 180, 240, 300};
// The status Wait gives for a child ended by SIGINT (128 + 2), and also for one that exits with
// 130 itself.
constexpr int kExitInterrupted = 130;

using Clock = std::chrono::steady_clock;

// A raw copy as a read leaves it: data bytes and sum, without the end mark.
std::filesystem::path WriteRawCopy() {
  const std::filesystem::path file = std::filesystem::current_path() / "decode-large.bin";
  std::string stream = sim::BuildReportStream(MakeReportData(kFileBytes), kCheckSumSize);
  stream.resize(stream.size() - 24);
  std::ofstream(file, std::ios::binary) << stream;
  return file;
}

std::vector<std::string> DecodeArgs(const std::filesystem::path& file, const std::filesystem::path& out) {
  // The directory is created on every call, so a run always finds its output directory, the first
  // one included.
  std::filesystem::create_directories(out);
  return {"decode", file.string(), "--checksum", std::to_string(kCheckSumSize), "--out", out.string(), "--force"};
}

}  // namespace

std::vector<TFigure> CliDecodeFigures(const TOptions& options) {
  TFigure time{"`tallyra-cli decode` of a 50 MB raw copy, processor time", 0, "s", kBudgetSeconds, false};
  TFigure memory{"`tallyra-cli decode` of a 50 MB raw copy, peak memory / file", 0, "x", kBudgetPeakRatio, false};
  TFigure interrupt{"`tallyra-cli decode` of a 50 MB raw copy, Ctrl-C to exit", 0, "s", kBudgetInterruptSeconds,
                    false};
  if (!std::filesystem::exists(options.CliPath)) {
    for (TFigure* f : {&time, &memory, &interrupt}) f->Skipped = "tallyra-cli not built";
    return {time, memory, interrupt};
  }
  const std::filesystem::path file = WriteRawCopy();
  // The ratio divides by the copy's size on disk, which is the built stream less its last 24
  // bytes, not by kFileBytes.
  const double size = static_cast<double>(std::filesystem::file_size(file));
  const std::filesystem::path log = std::filesystem::current_path() / "decode.log";

  std::vector<double> walls;
  std::vector<double> cpus;
  std::vector<double> ratios;
  for (int i = 0; i < options.Runs; ++i) {
    const auto start = Clock::now();
    const TChildUsage usage = RunMeasured(options.CliPath, DecodeArgs(file, "decode-out"), log.string());
    // Wall time includes starting the measurer and appears only in the note; the figure itself is
    // CPU time.
    walls.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (usage.Status != 0) {
      // One failed decode throws out of the whole group instead of giving a median over fewer
      // runs.
      throw std::runtime_error("tallyra-cli decode ended with status " + std::to_string(usage.Status));
    }
    cpus.push_back(usage.CpuSeconds);
    // PeakKb is in kilobytes: a peak of 102,400 KB is 104,857,600 bytes, which over a
    // 52,428,800-byte file gives 2.0.
    ratios.push_back(static_cast<double>(usage.PeakKb) * 1024.0 / size);
  }
  time.Value = Median(cpus);
  memory.Value = Median(ratios);
  // One buffer serves all three notes; snprintf cuts a note that is longer than 219 characters.
  char note[220];
  std::snprintf(note, sizeof note,
                "user and system time of the process (its wall time %.2f s on this machine's load): sum checked, "
                "report lines printed to a file, report saved; medians of %d",
                Median(walls), options.Runs);
  time.Note = note;
  std::snprintf(note, sizeof note,
                "the process's peak resident set (its ru_maxrss, measured by a fresh process that starts it) over "
                "the file's %.1f MB; median of %d",
                size / kMB, options.Runs);
  memory.Note = note;

  // The slowest reaction over interrupts at several moments of the work.
  double slowest = 0;
  int interrupted = 0;
  for (const int afterMs : kInterruptAfterMs) {
    // Wait below collects each run's child, so the ChildProgram destructor at the end of the
    // iteration sends nothing.
    ChildProgram decode(options.CliPath, DecodeArgs(file, "decode-interrupted"), log.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    const auto sent = Clock::now();
    decode.Interrupt();
    const int status = decode.Wait();
    if (status != kExitInterrupted) continue;  // it had ended already
    ++interrupted;
    // Measured from sending the signal until Wait returns, so the reaping of the child counts too.
    slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - sent).count());
  }
  interrupt.Value = slowest;
  std::snprintf(note, sizeof note,
                "SIGINT 60 to 300 ms after the start (reading, checking, decoding, printing); the slowest of the "
                "%d runs that it interrupted",
                interrupted);
  interrupt.Note = note;
  // With no run interrupted, slowest stays 0, and the row shows as skipped instead of a 0 s figure
  // that would pass.
  if (interrupted == 0) interrupt.Skipped = "every decode ended before its interrupt";
  return {time, memory, interrupt};
}

}  // namespace tallyra::bench
