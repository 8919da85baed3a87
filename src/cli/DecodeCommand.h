// Making the report from a raw copy of a read ("Fiscal.bin": the data
// bytes and the sum), so that a read whose report could not be saved is
// never wasted: the sum is checked as the reader checks it, and the report
// is decoded, printed and saved as a read would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/OutputOptions.h"

namespace tallyra::cli {

struct TDecodeOptions {
  /// The raw copy.
  std::string File;
  /// Not given: from the settings file, as for a read.
  std::optional<std::int32_t> CheckSumSize;
  TOutputOptions Output;
};

/// Returns the exit status (ExitStatus.h); a failure's message goes to
/// standard error: the reader's own for a copy that is too short or whose
/// sum is wrong.
int RunDecode(const TDecodeOptions& options);

}  // namespace tallyra::cli
