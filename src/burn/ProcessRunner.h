// Runs a helper program with an argument vector, never through a shell,
// and hands back its exit code and everything it wrote (standard output
// and standard error together). The caller may watch the output as it
// comes and ask the program to stop. The burning service runs xorriso
// through this seam; tests put a scripted or gated runner in its place.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyra::burn {

struct TProcessResult {
  /// 0 when the program was started; otherwise the errno value of the
  /// failed start (ENOENT: no such program on the PATH).
  int startError = 0;
  /// The program's exit code; 128 + signal number when a signal ended it;
  /// -1 when it was not started.
  int exitCode = -1;
  /// Standard output and standard error, interleaved as written.
  std::string output;

  bool Succeeded() const { return startError == 0 && exitCode == 0; }
};

/// What the caller of a run may do while the program runs.
struct TProcessWatch {
  /// Called in the running thread with each piece of output as it comes
  /// (pieces are not whole lines); the result still holds all of it.
  std::function<void(std::string_view piece)> onOutput;
  /// Looked at while the program runs: once it is true the program gets
  /// SIGINT, once, and the run waits for it to end as it always does
  /// (xorriso then releases the drive before it ends).
  const std::atomic<bool>* stop = nullptr;
};

class TProcessRunner {
 public:
  virtual ~TProcessRunner() = default;
  /// Runs arguments[0] (looked up on the PATH when it holds no "/") with
  /// the whole vector as its arguments, standard input from /dev/null,
  /// and waits until it has ended. Safe to call from any thread.
  virtual TProcessResult Run(const std::vector<std::string>& arguments, const TProcessWatch& watch) = 0;
  /// Run without watching.
  TProcessResult Run(const std::vector<std::string>& arguments) { return Run(arguments, TProcessWatch{}); }
};

/// The real runner: posix_spawnp with the signal mask cleared and SIGINT
/// and SIGPIPE at their defaults, output captured through a pipe.
class TSpawnProcessRunner final : public TProcessRunner {
 public:
  using TProcessRunner::Run;
  TProcessResult Run(const std::vector<std::string>& arguments, const TProcessWatch& watch) override;

  /// How often a stop request is looked at while the program is silent.
  static constexpr int kStopPollMs = 50;
};

}  // namespace tallyra::burn
