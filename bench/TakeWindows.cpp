#include "TakeWindows.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/DelayingProxy.h"
#include "common/PacedRead.h"
#include "common/PcLineBytes.h"
#include "common/PollTake.h"
#include "common/Ser2netServer.h"
#include "common/TakeWindows.h"
#include "common/TempDir.h"
#include "ecrserver/ApiMessage.h"
#include "ecrserver/TEcrSrv.h"
#include "link/TSimpleComObject.h"
#include "sim/TSimEcr.h"

namespace tallyra::bench {
namespace {

using namespace std::chrono_literals;

const std::string kReport = "TITLE\r\nLINE ONE\r\nEND\r\n";

// How late the simulated ECR answers: inside the 50 ms of a take's window,
// 40 ms at 9600 baud, where a real ECR was seen to answer that late, 30 ms
// elsewhere; the whole reads (as the tests of whole reads) also 40 ms at
// 38400.
int AnswerDelayMs(std::int32_t speed) { return speed == 9600 ? 40 : 30; }
int ReadAnswerDelayMs(std::int32_t speed) { return speed == 38400 ? 40 : AnswerDelayMs(speed); }

std::string Runs(const TOptions& options, const char* what) {
  return "median of " + std::to_string(options.Runs) + " " + what;
}

// Poll cycles on a paced line: free, take, and in every second cycle a
// command and its answer. Counts the takes that missed their window, the
// commands whose acknowledgement or answer missed its window (each costs
// the poll loop a cycle) and the PC's NAKs.
void PollCycles(std::int32_t speed, int& missed, int& commandsMissed, int& naks) {
  sim::TSimOptions options;
  options.baud = static_cast<std::uint32_t>(speed);
  options.paceLine = true;
  options.answerDelayMs = AnswerDelayMs(speed);
  options.reportStart = sim::TSimReportStart::AfterDelay;
  options.reportDelayMs = 60000;
  sim::TSimEcr ecr(options);
  link::TSimpleComObject com;
  com.PortName = ecr.PortPath();
  com.SetSpeed(speed);
  com.Open();
  for (int cycle = 0; cycle < 4; ++cycle) {
    std::string text;
    if (cycle % 2 == 0) {
      testing::TakeInCycles(com, 1, text);
    } else {
      testing::CommandInCycles(com, 1, "X;", text, 10, &commandsMissed);
    }
  }
  com.Close(false);
  ecr.WaitFor(sim::TSimEventKind::Free, 5);
  missed = testing::UnacknowledgedTakes(ecr);
  naks = ecr.Count(sim::TSimEventKind::Nak);
}

// Three ECRs on one line at 9600 baud, the third silent: the longest time
// from a take of the silent ECR to the next take, over 30 takes.
double SilentEcrGapMs() {
  constexpr int kSilent = 3;
  sim::TSimOptions options;
  options.logicalNumber = 1;
  options.ecrNumber = "000101";
  options.moreEcrs = {{2, "000102", {}, {}}, {kSilent, "000103", {}, {}}};
  sim::TSimEcr ecr(options);
  ecr.SetEcrSilent(kSilent, true);
  ecrserver::TEcrSrvSetup setup;
  setup.DestroyPauseMs = 0;
  ecrserver::TEcrSrv server(ecr.PortPath(), 9600, 3, 0, 1, nullptr, [](void*, std::uint16_t, const std::string&) {},
                            setup);
  for (int number : {1, 2, kSilent}) {
    server.ProcessApiMessage(ecrserver::BuildApiMessage(5, 1, static_cast<std::uint8_t>(number), 0, {}, {}));
  }
  if (!ecr.WaitFor(sim::TSimEventKind::Take, 30, 20000)) throw std::runtime_error("windows: fewer than 30 takes");
  const std::vector<sim::TSimEvent> takes = ecr.Events(sim::TSimEventKind::Take);
  double longest = 0;
  for (std::size_t i = 0; i + 1 < takes.size(); ++i) {
    if (takes[i].number == kSilent) longest = std::max(longest, double(takes[i + 1].tick - takes[i].tick));
  }
  return longest;
}

// An ECR behind ser2net and a network with an 80 ms round trip: the takes
// until it is taken.
double TakesBehindRoundTrip() {
  std::string answer;
  const int cycles = testing::TakeBehindRoundTrip(40ms, answer);
  if (cycles == 0) throw std::runtime_error("windows: the ECR behind the round trip was never taken");
  return cycles;
}

}  // namespace

std::vector<TFigure> TakeWindowFigures(const TOptions& options) {
  std::vector<TFigure> figures;
  std::vector<double> cycleMissed(static_cast<std::size_t>(options.Runs), 0);
  std::vector<double> commandsMissed(static_cast<std::size_t>(options.Runs), 0);
  std::vector<double> naks(static_cast<std::size_t>(options.Runs), 0);
  for (const testing::PcSpeedRow& row : testing::kPcSpeeds) {
    std::vector<double> missed;
    std::vector<double> takes;
    for (int run = 0; run < options.Runs; ++run) {
      testing::TempDir folder;
      const testing::PacedReadResult read = testing::PacedRead(
          folder.File("ttyECR"), folder.File("tallyra.ini"), row.speed, ReadAnswerDelayMs(row.speed), kReport);
      if (read.End != report::TReportSessionEnd::Accepted || read.Bytes != kReport) {
        throw std::runtime_error("windows: the read at " + std::to_string(row.speed) + " baud failed: " +
                                 read.Message);
      }
      missed.push_back(read.UnacknowledgedTakes);
      takes.push_back(read.Takes);
      int cycleMisses = 0;
      int commandMisses = 0;
      int cycleNaks = 0;
      PollCycles(row.speed, cycleMisses, commandMisses, cycleNaks);
      cycleMissed[static_cast<std::size_t>(run)] += cycleMisses;
      commandsMissed[static_cast<std::size_t>(run)] += commandMisses;
      naks[static_cast<std::size_t>(run)] += read.Naks + cycleNaks;
    }
    figures.emplace_back("whole read at " + std::to_string(row.speed) + " baud, ECR answering " +
                             std::to_string(ReadAnswerDelayMs(row.speed)) + " ms late: takes that missed their window",
                         Median(missed), "takes", 0, false,
                         Runs(options, "paced reads") + ", " + std::to_string(static_cast<int>(Median(takes))) +
                             " takes a read");
  }
  figures.emplace_back("poll cycles at 8 speeds (4 cycles each), ECR answering 30-40 ms late: takes that missed "
                       "their window",
                       Median(cycleMissed), "takes", 0, false, Runs(options, "rounds over the 8 speeds"));
  figures.emplace_back("poll cycles at 8 speeds (2 commands each), ECR answering 30-40 ms late: commands not "
                       "acknowledged or answered in their window",
                       Median(commandsMissed), "commands", 0, false, Runs(options, "rounds over the 8 speeds"));
  figures.emplace_back("NAKs of the ECR's answers in those reads and cycles", Median(naks), "NAKs", 0, false,
                       Runs(options, "rounds over the 8 speeds"));

  std::vector<double> gaps;
  for (int run = 0; run < options.Runs; ++run) gaps.push_back(SilentEcrGapMs());
  figures.emplace_back("three ECRs on one line, one silent: longest wait after its take", Median(gaps), "ms", 300,
                       false,
                       Runs(options, "runs of 30 takes") + "; the take message, its 50 ms window and the read's "
                                                           "granularity");

  TFigure roundTrip{"takes until an ECR behind ser2net and an 80 ms round trip is taken", 0, "takes", 1, false};
  if (testing::Ser2netServer::Program().empty()) {
    roundTrip.Skipped = "ser2net is not installed";
  } else {
    std::vector<double> counts;
    for (int run = 0; run < options.Runs; ++run) counts.push_back(TakesBehindRoundTrip());
    roundTrip.Value = Median(counts);
    roundTrip.Note = Runs(options, "connections") + "; the take window is longer by the line's round trip";
  }
  figures.push_back(roundTrip);
  return figures;
}

}  // namespace tallyra::bench
