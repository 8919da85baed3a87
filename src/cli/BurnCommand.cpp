/*
 * Runs the burn command: burns the files on the chosen device and turns the outcome into an exit
 * status.
 */
#include "cli/BurnCommand.h"

#include <cstdio>

#include "burn/BurnFlow.h"
#include "cli/ExitStatus.h"

namespace tallyra::cli {

int RunBurn(const TBurnOptions& options) {
  burn::TBurnServiceOptions service;
  service.device = options.Device;
  const burn::TBurnOutcome outcome = burn::BurnReportsWithComBurner(options.Files, service);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
    return kExitFailure;
  }
  // Success may still carry a message, which goes to standard output.
  if (!outcome.message.empty()) std::printf("%s\n", outcome.message.c_str());
  return kExitOk;
}

}  // namespace tallyra::cli
