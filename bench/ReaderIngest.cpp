#include "ReaderIngest.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "CpuTime.h"
#include "ReportData.h"
#include "SimProcess.h"
#include "reader/LoopProgressPresenter.h"
#include "reader/TMemoryStream.h"
#include "reader/TReadBytesPL.h"

namespace tallyra::bench {

namespace {

struct TIngest {
  double Seconds = 0;
  double CpuSeconds = 0;
  int Texts = 0;
};

TIngest ReadOnce(const std::string& data, std::chrono::microseconds showCost) {
  sim::TSimOptions options;
  options.reportData = data;
  options.checkSumSize = 4;
  SimProcess ecr(options, [](sim::TSimEcr& sim) {
    // The stream follows as soon as the reader opens the port.
    sim.ArmReport();
    sim.WaitFor(sim::TSimEventKind::ReportArmed);
  });

  TIngest run;
  reader::TMemoryStream stream;
  reader::TReadBytesPL reader(std::chrono::seconds(600));
  reader.SetStream(&stream);
  reader.SetPort(ecr.PortPath());
  reader.SetSpeed(38400);
  reader.SetCheckSumSize(4);
  reader::LoopProgressPresenter presenter([&](const std::string&) {
    ++run.Texts;
    if (showCost.count() > 0) std::this_thread::sleep_for(showCost);
  });

  const double cpu = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  reader::ExecuteWithProgress(reader, "Reading", presenter);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.CpuSeconds = ProcessCpuSeconds() - cpu;
  if (stream.Bytes() != data) throw std::runtime_error("reader ingest: the stream differs from what was sent");
  return run;
}

}  // namespace

std::vector<TFigure> ReaderIngestFigures(const TOptions& options) {
  const std::string data = MakeReportData(options.IngestBytes);
  const double mb = static_cast<double>(data.size()) / kMB;
  std::vector<double> rates;
  std::vector<double> costs;
  int texts = 0;
  for (int i = 0; i < options.Runs; ++i) {
    const TIngest run = ReadOnce(data, std::chrono::microseconds(options.ShowCostUs));
    rates.push_back(mb / run.Seconds);
    costs.push_back(run.CpuSeconds / mb);
    texts = run.Texts;
  }
  char note[200];
  std::snprintf(note, sizeof note,
                "%.3g MB unpaced over a pseudo-terminal, %d us to show each status text "
                "(%d texts shown in the last run), %d runs",
                mb, options.ShowCostUs, texts, options.Runs);
  char name[100];
  std::snprintf(name, sizeof name, "reader ingest, unpaced %.3g MB stream", mb);
  TFigure rate{name, Median(rates), "MB/s", 1.5, true, note};
  TFigure cost{"reader ingest CPU cost", Median(costs), "CPU s/MB", 0.25, false, note};
  return {rate, cost};
}

}  // namespace tallyra::bench
