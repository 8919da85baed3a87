// Report texts of a given size for the figures: the sample report's first
// line, its body lines repeated, and its last line.
#pragma once

#include <cstddef>
#include <string>

namespace tallyra::bench {

/// At least `size` data bytes shaped like an ECR's report (never 24 line
/// feeds in a row), about `size` long.
std::string MakeReportData(std::size_t size);

/// A report whose decoding gives exactly `displayLines` display lines.
std::string MakeReportDataLines(std::size_t displayLines);

/// Seconds of line time at `baud` (ten bits a byte) for a report of
/// `dataBytes` data bytes, its `checkSumSize`-byte sum and the end mark.
double WireSeconds(std::size_t dataBytes, int checkSumSize, int baud);

/// Bytes in one MB as the table gives them (2^20).
inline constexpr double kMB = 1024.0 * 1024.0;

}  // namespace tallyra::bench
