/*
 * Measures this process's CPU share while the ECR server polls one simulated ECR that runs in a
 * child process, and reports the median over options.Runs runs. Each run attaches ECR 1 with a
 * take of SET 5 and waits for the server's first answer. It then lets polling settle and compares
 * process CPU time with wall time over options.PollSeconds.
 */
#include "PollCost.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "CpuTime.h"
#include "SimProcess.h"
#include "ecrserver/ApiMessage.h"
#include "ecrserver/TEcrSrv.h"

namespace tallyra::bench {

namespace {

constexpr int kBaud = 38400;

struct TPollRun {
  double CpuShare = 0;  // of one core, in %
  std::string Takes;    // as the ECR counted them
};

TPollRun PollOnce(int seconds) {
  // The summary runs in the child when Finish is called and returns, as text, how many takes the
  // simulated ECR counted.
  SimProcess ecr({}, {}, [](const sim::TSimEcr& sim) {
    return std::to_string(sim.Count(sim::TSimEventKind::Take));
  });

  std::mutex mutex;
  std::condition_variable answered;
  int answers = 0;
  auto srv = std::make_unique<ecrserver::TEcrSrv>(
      ecr.PortPath(), kBaud, 3, 0, 1, nullptr,
      [&](void*, ecrserver::ClientId, const std::string&) {
        std::lock_guard lock(mutex);
        ++answers;
        answered.notify_all();
      });
  // Taking SET 5 of ECR 1 attaches the ECR: from then on it is polled.
  srv->ProcessApiMessage(ecrserver::BuildApiMessage(5, 1, 1, 0, {}, {}));
  {
    std::unique_lock lock(mutex);
    // Five seconds without any answer from the server make the run throw instead of measuring.
    if (!answered.wait_for(lock, std::chrono::seconds(5), [&] { return answers > 0; })) {
      throw std::runtime_error("polling: the server did not answer the take of SET 5");
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const double cpu = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = ProcessCpuSeconds() - cpu;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  srv.reset();
  // Example: 0.3 CPU s used over 10.0 wall s gives 100 * 0.3 / 10 = 3 % of one core.
  return {100.0 * used / wall, ecr.Finish()};
}

}  // namespace

std::vector<TFigure> PollCostFigures(const TOptions& options) {
  std::vector<double> shares;
  std::string takes;
  for (int i = 0; i < options.Runs; ++i) {
    const TPollRun run = PollOnce(options.PollSeconds);
    shares.push_back(run.CpuShare);
    // Only the last run's take count is kept, for the note.
    takes = run.Takes;
  }
  char note[200];
  std::snprintf(note, sizeof note,
                "ECR server at %d baud polling ECR 1 for %d s (the simulated ECR, in its own "
                "process, answered %s takes in the last run, warm-up included); median of %d",
                kBaud, options.PollSeconds, takes.c_str(), options.Runs);
  return {{"polling one attached ECR that answers", Median(shares), "% of one core", 2, false, note}};
}

}  // namespace tallyra::bench
