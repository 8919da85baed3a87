#include "cli/SimulateCommand.h"

#include <cstdio>

#include "cli/ExitStatus.h"

namespace tallyra::cli {

// The simulated ECR serves a pseudo-terminal, which Windows does not have;
// a Windows copy reads from one that runs on Linux (or from a real ECR).

int RunSimulate(const TSimulateOptions& /*options*/) {
  std::fputs("tallyra-cli: simulate is not available on Windows; run it on Linux.\n", stderr);
  return kExitFailure;
}

int RunDemo(const TDemoOptions& /*options*/) {
  std::fputs("tallyra-cli: demo is not available on Windows; run it on Linux.\n", stderr);
  return kExitFailure;
}

}  // namespace tallyra::cli
