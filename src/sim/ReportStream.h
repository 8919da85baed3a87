// The report byte stream an ECR sends after an accepted report command:
// the data bytes, their sum (2 or 4 bytes, most significant first) and 24
// line feeds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyra::sim {

/// Number of line feeds that end a report stream.
inline constexpr int kReportEndMarkLength = 24;

/// Sum of the data bytes taken as unsigned values, modulo 2^32.
std::uint32_t ReportSum(std::string_view data);

/// data + sum + 24 x 0x0A. `checkSumSize` is 2 (sum modulo 65536) or 4;
/// any other size throws std::invalid_argument. With `wrongSum` the sum
/// bytes are off by one, as a faulty ECR would send them.
std::string BuildReportStream(std::string_view data, int checkSumSize, bool wrongSum = false);

/// A small fiscal-memory report in the ECR's character set: its first
/// line names the report, its last line closes it; in between it uses
/// the marker bytes ("@" as blank, 0x82..0x84 dropped, 0x85 for " PL ")
/// and the national capitals of code table 3. Lines end in CR LF, with one
/// line ended by CR alone and one by LF alone.
std::string SampleReportData();

}  // namespace tallyra::sim
