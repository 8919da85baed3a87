// Runs a helper program with an argument vector, never through a shell,
// and hands back its exit code and everything it wrote (standard output
// and standard error together). The burning service runs xorriso through
// this seam; tests put a scripted or gated runner in its place.
#pragma once

#include <string>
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

class TProcessRunner {
 public:
  virtual ~TProcessRunner() = default;
  /// Runs arguments[0] (looked up on the PATH when it holds no "/") with
  /// the whole vector as its arguments, standard input from /dev/null,
  /// and waits until it has ended. Safe to call from any thread.
  virtual TProcessResult Run(const std::vector<std::string>& arguments) = 0;
};

/// The real runner: posix_spawnp with the signal mask cleared and SIGPIPE
/// at its default, output captured through a pipe.
class TSpawnProcessRunner final : public TProcessRunner {
 public:
  TProcessResult Run(const std::vector<std::string>& arguments) override;
};

}  // namespace tallyra::burn
