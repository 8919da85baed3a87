#include "cli/BurnCommand.h"

#include <cstdio>

#include "cli/ExitStatus.h"

namespace tallyra::cli {

// Burning goes through xorriso, which this program drives on Linux only.
int RunBurn(const TBurnOptions& /*options*/) {
  std::fputs("tallyra-cli: burn is not available on Windows.\n", stderr);
  return kExitFailure;
}

}  // namespace tallyra::cli
