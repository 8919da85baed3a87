#include "ReaderIngest.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "CpuTime.h"
#include "ReportData.h"
#include "SimProcess.h"
#include "link/SerialPort.h"
#include "reader/LoopProgressPresenter.h"
#include "reader/TMemoryStream.h"
#include "reader/TReadBytesPL.h"

namespace tallyra::bench {

namespace {

struct TIngest {
  /// The whole run: thread start, port, stream, "Fiscal.bin", sum check.
  double Seconds = 0;
  /// From the start until the stream has ended (the end mark found).
  double ReceiveSeconds = 0;
  double CpuSeconds = 0;
  int Texts = 0;
};

// The simulated ECR, ready to send `data` with a 4-byte sum as soon as the
// port is opened.
std::unique_ptr<SimProcess> StreamingEcr(const std::string& data) {
  sim::TSimOptions options;
  options.reportData = data;
  options.checkSumSize = 4;
  return std::make_unique<SimProcess>(options, [](sim::TSimEcr& sim) {
    sim.ArmReport();
    sim.WaitFor(sim::TSimEventKind::ReportArmed);
  });
}

// What a plain capture script does with the same stream: opens the port as
// the reader does, reads whatever the driver has in 4 KB chunks, and stops
// once the collected bytes end with the end mark. No status texts, no sum
// check, no "Fiscal.bin". Timed from the port's opening, as the reader is
// timed from its start.
double CaptureOnce(const std::string& data) {
  const auto ecr = StreamingEcr(data);
  link::SerialPort port;
  const auto start = std::chrono::steady_clock::now();
  if (port.Open(ecr->PortPath()) != 0 || port.Configure(38400) != 0) {
    throw std::runtime_error("plain capture: the port cannot be opened");
  }
  const std::string endMark(reader::TReadBytesPL::kEndMarkLength, '\n');
  std::string captured;
  std::uint8_t chunk[4096];
  while (captured.size() < endMark.size() ||
         captured.compare(captured.size() - endMark.size(), endMark.size(), endMark) != 0) {
    const long got = port.Read(chunk, sizeof chunk, 200);
    if (got < 0) throw std::runtime_error("plain capture: the read failed");
    if (got == 0 && std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) {
      throw std::runtime_error("plain capture: the stream did not end");
    }
    captured.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (captured.compare(0, data.size(), data) != 0) throw std::runtime_error("plain capture: the stream differs");
  return seconds;
}

TIngest ReadOnce(const std::string& data, std::chrono::microseconds showCost) {
  // The stream follows as soon as the reader opens the port.
  const auto ecr = StreamingEcr(data);

  TIngest run;
  reader::TMemoryStream stream;
  reader::TReadBytesPL reader(reader::TReadLimits::AllWithin(std::chrono::seconds(600)));
  reader.SetStream(&stream);
  reader.SetPort(ecr->PortPath());
  reader.SetSpeed(38400);
  reader.SetCheckSumSize(4);
  reader::LoopProgressPresenter presenter([&](const std::string&) {
    ++run.Texts;
    if (showCost.count() > 0) std::this_thread::sleep_for(showCost);
  });

  const double cpu = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  reader.OnStep = [&](reader::TReadStep step, const reader::TReadBytesPL&) {
    if (step == reader::TReadStep::Received) {
      run.ReceiveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  };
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
  std::vector<double> ratios;
  int texts = 0;
  for (int i = 0; i < options.Runs; ++i) {
    // The capture and the read take the same stream one after the other,
    // so both meet the same load on the machine.
    const double capture = CaptureOnce(data);
    const TIngest run = ReadOnce(data, std::chrono::microseconds(options.ShowCostUs));
    rates.push_back(mb / run.Seconds);
    costs.push_back(run.CpuSeconds / mb);
    ratios.push_back(run.ReceiveSeconds / capture);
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
  char ratioNote[300];
  std::snprintf(ratioNote, sizeof ratioNote,
                "the reader from its start until the stream has ended (status texts shown, %d us each, "
                "included; writing Fiscal.bin and the sum check after it not), against a loop that opens "
                "the port and reads 4 KB chunks until the end mark, in each of %d runs",
                options.ShowCostUs, options.Runs);
  TFigure ratio{"reader ingest time / plain chunked capture of the same stream", Median(ratios), "x", 1.1, false,
                ratioNote};
  return {rate, ratio, cost};
}

}  // namespace tallyra::bench
