#include "cli/SimulateCommand.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "app/SerialSettings.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/ReadCommand.h"
#include "sim/TSimEcr.h"
#include "support/FileLocations.h"
#include "support/ProgramPath.h"

namespace tallyra::cli {

namespace {

constexpr auto kInterruptPoll = std::chrono::milliseconds(100);
/// A report command as the ECR receives it, to find the rule that
/// answers report commands.
constexpr const char* kSampleReportCommand = "W16;1;0;1;10;0;0;0;0;0;0;";

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// What the ECR did since the last look, one line each.
void ReportActivity(const sim::TSimEcr& ecr, std::size_t& seen) {
  const std::vector<sim::TSimEvent> events = ecr.Events();
  for (; seen < events.size(); ++seen) {
    const sim::TSimEvent& e = events[seen];
    switch (e.kind) {
      case sim::TSimEventKind::Block:
        if (e.crcOk) std::fprintf(stderr, "command: %s\n", e.text.c_str());
        break;
      case sim::TSimEventKind::ReportArmed:
        std::fprintf(stderr, "report accepted; it is sent when the port is opened again\n");
        break;
      case sim::TSimEventKind::ReportSent:
        std::fprintf(stderr, "report sent (%zu bytes)\n", e.raw.size());
        break;
      default: break;
    }
  }
}

}  // namespace

int RunSimulate(const TSimulateOptions& options) {
  sim::TSimOptions sim;
  sim.linkPath = options.Link;
  sim.checkSumSize = options.CheckSumSize;
  sim.baud = static_cast<std::uint32_t>(options.Speed);
  // Like a real ECR, it answers only a PC set to its speed.
  sim.onlyAtBaud = true;
  sim.paceReport = options.Pace;
  sim.paceLine = options.Pace;
  sim.answerDelayMs = options.AnswerDelayMs;
  if (options.ReportFile && !ReadFile(*options.ReportFile, sim.reportData)) {
    std::fprintf(stderr, "Cannot read the report file %s\n", options.ReportFile->c_str());
    return kExitFailure;
  }
  if (options.Answer) {
    for (sim::TSimRule& rule : sim.rules) {
      if (std::regex_match(kSampleReportCommand, std::regex(rule.pattern))) rule.answer = *options.Answer;
    }
  }
  try {
    sim::TSimEcr ecr(sim);
    std::fprintf(stderr, "Simulated ECR %d on %s (%s), check sum %d bytes. Ctrl-C stops it.\n",
                 sim.logicalNumber, ecr.PortPath().c_str(), ecr.SlavePath().c_str(), sim.checkSumSize);
    if (sim.paceLine || sim.answerDelayMs > 0) {
      std::fprintf(stderr, "Line: %s, answers after %d ms.\n",
                   sim.paceLine ? (std::to_string(sim.baud) + " baud").c_str() : "unpaced", sim.answerDelayMs);
    }
    std::size_t seen = 0;
    while (!Interrupted()) {
      std::this_thread::sleep_for(kInterruptPoll);
      ReportActivity(ecr, seen);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitFailure;
  }
  return kExitOk;
}

int RunDemo(const TDemoOptions& options) {
  try {
    sim::TSimOptions sim;
    // The product's default, so that "decode Fiscal.bin" after the demo
    // works without --checksum.
    sim.checkSumSize = app::TSerialSettings::DefaultCheckSumSize;
    sim::TSimEcr ecr(sim);
    TReadOptions read;
    read.Port = ecr.PortPath();
    read.Speed = static_cast<std::int32_t>(sim.baud);
    read.CheckSumSize = sim.checkSumSize;
    read.Parameters.Kind = report::TReportKind::ByZReports;
    read.Parameters.FromReport = "1";
    read.Parameters.ToReport = "10";
    // A copy in its own writable folder keeps the sample report beside
    // it; an installed copy cannot, and puts it in the current folder.
    if (!options.OutDir.empty()) read.Output.OutDir = options.OutDir;
    else if (support::IsInstalledCopy()) read.Output.OutDir = ".";
    else read.Output.OutDir = std::filesystem::path(support::ProgramPath()).parent_path().string();
    read.Output.Force = true;
    read.Output.RawCopy = options.RawCopy;
    read.Output.SavedLineOnStdout = true;
    std::fprintf(stderr, "Reading Z reports 1 to 10 from the simulated ECR on %s\n", ecr.PortPath().c_str());
    return RunRead(read);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitFailure;
  }
}

}  // namespace tallyra::cli
