// A process runner for the tests of CD burning: runs xorriso for real or
// answers from a script, and can hold calls back.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "burn/ProcessRunner.h"

namespace tallyra::testing {

/// Runs xorriso for real unless an answer is scripted for the kind of
/// call; can hold the calls of one kind (burns, by default) until the test
/// lets them go; a held burn that is asked to stop ends as an interrupted
/// xorriso does. A scripted answer's output reaches the watcher before the
/// run ends. Records every call.
class TestRunner final : public burn::TProcessRunner {
 public:
  std::optional<burn::TProcessResult> version;  // answer of "-version"
  std::optional<burn::TProcessResult> devices;  // answer of "-devices"
  std::optional<burn::TProcessResult> burn;     // answer of a burn ("-commit")
  /// Output a held burn writes as soon as it is entered (progress lines).
  std::string outputWhileHeld;

  using burn::TProcessRunner::Run;
  burn::TProcessResult Run(const std::vector<std::string>& arguments, const burn::TProcessWatch& watch) override {
    const bool isBurn = Has(arguments, "-commit");
    std::optional<burn::TProcessResult> scripted;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      calls_.push_back(arguments);
      if (isBurn) ++burnsEntered_;
      changed_.notify_all();
      const bool held = !holdArgument_.empty() && Has(arguments, holdArgument_);
      if (held && watch.onOutput && !outputWhileHeld.empty()) watch.onOutput(outputWhileHeld);
      // Never hang a failing test for good.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (held && !holdArgument_.empty() && std::chrono::steady_clock::now() < until) {
        if (isBurn && watch.stop != nullptr && watch.stop->load()) {
          ++stoppedBurns_;
          return {0, 130, "xorriso : ABORT : Caught signal 2\n"};
        }
        changed_.wait_for(lock, std::chrono::milliseconds(5));
      }
      if (Has(arguments, "-version")) scripted = version;
      if (Has(arguments, "-devices")) scripted = devices;
      if (isBurn) scripted = burn;
    }
    if (!scripted) return real_.Run(arguments, watch);
    if (watch.onOutput && !scripted->output.empty()) watch.onOutput(scripted->output);
    return *scripted;
  }
  /// Held burns that ended because they were asked to stop.
  int StoppedBurns() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return stoppedBurns_;
  }

  /// Calls that carry `argument` (burns: "-commit"; the drive search:
  /// "-devices") wait in Run until Release.
  void Hold(const std::string& argument = "-commit") {
    std::lock_guard<std::mutex> guard(mutex_);
    holdArgument_ = argument;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      holdArgument_.clear();
    }
    changed_.notify_all();
  }
  /// Waits until `count` burns have reached Run.
  bool WaitForBurns(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return burnsEntered_ >= count; });
  }
  std::vector<std::vector<std::string>> Calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
  }
  /// The calls that carried `argument`.
  int CallsWith(const std::string& argument) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const auto& call) { return Has(call, argument); }));
  }

  static bool Has(const std::vector<std::string>& arguments, const std::string& argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
  }

 private:
  burn::TSpawnProcessRunner real_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> calls_;
  int burnsEntered_ = 0;
  int stoppedBurns_ = 0;
  std::string holdArgument_;
};

}  // namespace tallyra::testing
