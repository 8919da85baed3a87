/*
 * Runs in-process micro-benchmarks with Google Benchmark and turns their medians into figures. The
 * table CRC and the bit-by-bit reference CRC run over the same fixed 1 MB of pseudo-random bytes,
 * and their throughput ratio is one figure. Decoding a 50 MB generated report gives a throughput
 * figure and a peak-heap figure from HeapCounter. Benchmarks are registered only for the groups
 * that options asks for. They run with a reporter that keeps each one's median aggregate and are
 * then cleared, so a later call starts empty.
 */
#include "InProcess.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "HeapCounter.h"
#include "ReportData.h"
#include "app/ReportDecoding.h"
#include "common/ReferenceCrc.h"
#include "link/EcrWire.h"

namespace tallyra::bench {

namespace {

constexpr std::size_t kCrcBytes = 1u << 20;
constexpr std::size_t kDecodeBytes = 50u << 20;
constexpr int kRepetitions = 5;

const std::string& CrcInput() {
  // Built on first use and then shared by both CRC benchmarks.
  static const std::string bytes = [] {
    // A fixed seed gives the same bytes every time, so results can be compared across runs.
    std::mt19937 random(20090305);
    std::string b(kCrcBytes, '\0');
    for (char& c : b) c = static_cast<char>(random() & 0xFF);
    return b;
  }();
  return bytes;
}

void BM_CrcTable(benchmark::State& state) {
  const std::string& bytes = CrcInput();
  for (auto _ : state) benchmark::DoNotOptimize(link::Crc(bytes));
  // For example, 200 iterations over 1,048,576 bytes report 209,715,200 bytes, and the library
  // derives bytes_per_second from that.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_CrcBitByBit(benchmark::State& state) {
  const std::string& bytes = CrcInput();
  for (auto _ : state) benchmark::DoNotOptimize(testing::ReferenceCrc(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_DecodeReport(benchmark::State& state) {
  const std::string bytes = MakeReportData(kDecodeBytes);
  std::unique_ptr<app::TDecodedReport> report;
  double peakRatio = 0;
  double ownRatio = 0;
  std::size_t lines = 0;
  for (auto _ : state) {
    // Freeing the old report and allocating the new one happen outside the timed part and before
    // the baseline is taken, so neither counts in the peak.
    state.PauseTiming();
    report.reset();
    report = std::make_unique<app::TDecodedReport>();
    const std::size_t before = HeapLive();
    ResetHeapPeak();
    state.ResumeTiming();
    app::DecodeReportStream(bytes, *report);
    state.PauseTiming();
    // The input lives on the heap too: peak = input + what decoding adds.
    ownRatio = static_cast<double>(HeapPeak() - before) / bytes.size();
    peakRatio = 1 + ownRatio;
    lines = report->Lines.size();
    state.ResumeTiming();
  }
  // The last report is freed before the benchmark returns, so it does not stay in HeapLive.
  report.reset();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["peak_ratio"] = peakRatio;
  state.counters["own_ratio"] = ownRatio;
  state.counters["lines"] = static_cast<double>(lines);
}

// Keeps the median of each benchmark's repetitions.
class MedianCollector final : public benchmark::BenchmarkReporter {
 public:
  // Returning true lets the runs go ahead; this reporter prints nothing for the context.
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions, the library adds aggregate runs; only the median is kept, keyed by the
      // registered name.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run;
      }
    }
  }
  std::map<std::string, Run> medians;
};

}  // namespace

std::vector<TFigure> InProcessFigures(const TOptions& options) {
  std::vector<TFigure> figures;
  if (options.Wants("crc")) {
    benchmark::RegisterBenchmark("crc_table", BM_CrcTable)->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("crc_bit_by_bit", BM_CrcBitByBit)->Repetitions(kRepetitions);
  }
  if (options.Wants("decode")) {
    // One iteration per repetition, since each decode is a full 50 MB pass; the median comes from
    // the repetitions.
    benchmark::RegisterBenchmark("decode_report", BM_DecodeReport)
        ->Repetitions(kRepetitions)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Cleared so that a later call does not run these benchmarks again together with newly
  // registered ones.
  benchmark::ClearRegisteredBenchmarks();

  const auto& m = collector.medians;
  // The CRC figure needs both medians; its budget is a speed-up of at least 8.
  if (m.count("crc_table") != 0 && m.count("crc_bit_by_bit") != 0) {
    const double table = m.at("crc_table").counters.at("bytes_per_second").value;
    const double bits = m.at("crc_bit_by_bit").counters.at("bytes_per_second").value;
    char note[160];
    std::snprintf(note, sizeof note,
                  "check value over 1 MB: table %.0f MB/s, bit by bit %.0f MB/s (CPU time), medians of %d",
                  table / kMB, bits / kMB, kRepetitions);
    figures.push_back({"check value (CRC) over 1 MB, table vs bit by bit", table / bits, "x", 8,
                       true, note});
  }
  if (m.count("decode_report") != 0) {
    const auto& run = m.at("decode_report");
    const double rate = run.counters.at("bytes_per_second").value / kMB;
    char note[160];
    std::snprintf(note, sizeof note, "50 MB report, %.0f display lines, CPU time of the decoding thread, medians of %d",
                  run.counters.at("lines").value, kRepetitions);
    char memory[240];
    std::snprintf(memory, sizeof memory,
                  "heap high-water mark during the decoding, the input included (allocator's usable "
                  "sizes); the decoding's own allocations %.2f x the input (the display lines' text "
                  "in one buffer plus one 8-byte end offset a line); medians of %d",
                  run.counters.at("own_ratio").value, kRepetitions);
    // Throughput must reach at least 150 MB/s, and the peak heap must stay at or below 3 times the
    // input.
    figures.push_back({"decoding a 50 MB report", rate, "MB/s", 150, true, note});
    figures.push_back({"decoding a 50 MB report, peak memory / input",
                       run.counters.at("peak_ratio").value, "x", 3, false, memory});
  }
  return figures;
}

}  // namespace tallyra::bench
