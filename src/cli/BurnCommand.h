// tallyra-cli burn: one file to CD through the burning component.
#pragma once

#include <string>

namespace tallyra::cli {

struct TBurnOptions {
  /// The file to burn.
  std::string File;
  /// The device written to ("/dev/sr0", "stdio:/tmp/report.iso"); empty:
  /// the recorder the burning service finds.
  std::string Device;
};

/// Burns the file and waits until the burn has ended. Exit status: 0 when
/// the burn succeeded, 1 with the reason on standard error otherwise.
int RunBurn(const TBurnOptions& options);

}  // namespace tallyra::cli
