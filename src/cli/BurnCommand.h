// tallyra-cli burn: reports to CD through the burning component, each with
// its raw copy, and the disc's SHA256SUMS and README.txt.
#pragma once

#include <string>
#include <vector>

namespace tallyra::cli {

struct TBurnOptions {
  /// What the usage message calls the files.
  static constexpr const char* kFilesName = "FILE";
  /// The files to burn (reports; each report's raw copy goes with it).
  std::vector<std::string> Files;
  /// The device written to ("/dev/sr0", "stdio:/tmp/report.iso"); empty:
  /// the recorder the burning service finds.
  std::string Device;
};

/// Burns the files (burn::BurnReportsWithComBurner) and waits until the
/// burn has ended. Exit status: 0 when
/// the burn succeeded, 1 with the reason on standard error otherwise.
int RunBurn(const TBurnOptions& options);

}  // namespace tallyra::cli
