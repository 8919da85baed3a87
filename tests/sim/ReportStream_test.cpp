/*
 * Checks how a report stream is built from its data: the data, then a byte sum of two or four
 * bytes with the most significant byte first, then 24 LF bytes. Also checks that the sample report
 * stays within what the reader and the decoding accept.
 */
#include "sim/ReportStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tallyra::sim {
namespace {

const std::string kEndMark(24, '\x0A');

struct StreamCase {
  std::string data;
  int size;
  std::string sum;
};

// Worked sums: 'A' 0x41 plus 'B' 0x42 is 0x83. Three hundred 0xFF bytes keep 0x2AD4 in two bytes,
// and 0x00012AD4 in four, where the carry survives.
TEST(ReportStreamTest, AppendsTheSumMostSignificantByteFirstAndTheEndMark) {
  const StreamCase cases[] = {
      {"AB", 2, std::string("\x00\x83", 2)},
      {"AB", 4, std::string("\x00\x00\x00\x83", 4)},
      {std::string(300, '\xFF'), 2, "\x2A\xD4"},                    // 76500 mod 65536
      {std::string(300, '\xFF'), 4, std::string("\x00\x01\x2A\xD4", 4)},
      {"", 2, std::string("\x00\x00", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildReportStream(c.data, c.size), c.data + c.sum + kEndMark) << c.size;
  }
}

// The wrong sum is the true sum plus one, so 0x83 becomes 0x84.
TEST(ReportStreamTest, WrongSumIsOffByOne) {
  EXPECT_EQ(BuildReportStream("AB", 2, true), "AB" + std::string("\x00\x84", 2) + kEndMark);
}

TEST(ReportStreamTest, RefusesOtherSumSizes) {
  // Zero, one, three and eight are all refused, covering sizes below, between and above the two
  // accepted ones.
  for (int size : {0, 1, 3, 8}) {
    EXPECT_THROW(BuildReportStream("AB", size), std::invalid_argument) << size;
  }
}

// The sample must survive the reader and the decoding as they are.
TEST(SampleReportTest, IsAReportTheReaderAndTheDecodingAccept) {
  const std::string data = SampleReportData();
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data.find('\0'), std::string::npos) << "a zero byte would end the decoding";
  EXPECT_EQ(data.find(std::string(2, '\x0A')), std::string::npos);
  for (int size : {2, 4}) {
    const std::string stream = BuildReportStream(data, size);
    EXPECT_NE(stream[stream.size() - kEndMark.size() - 1], '\x0A')
        << "a sum ending in a line feed would shorten the end mark";
  }
  // First line names the report; it is used as a file name.
  const std::string first = data.substr(0, data.find_first_of("\r\n"));
  EXPECT_EQ(first, "FM-REPORT-000123-Z0012-0040");
  EXPECT_EQ(data.substr(data.size() - 16), "KONIEC RAPORTU\r\n");
}

TEST(SampleReportTest, UsesTheMarkersAndNationalCapitals) {
  const std::string data = SampleReportData();
  for (unsigned char byte : {0x40, 0x82, 0x83, 0x84, 0x85,                  // markers
                             0x24, 0x26, 0x27, 0x28, 0x29,                  // A, Z-dot, E, L
                             0x5B, 0x5C, 0x5D, 0x5E, 0x5F,                  // C, N, O, S, Z-acute
                             0xC1, 0xE1}) {                                  // high-bit forms
    EXPECT_NE(data.find(static_cast<char>(byte)), std::string::npos) << std::hex << int(byte);
  }
  EXPECT_TRUE(std::none_of(data.begin(), data.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      << "lower-case letters show as blanks";
  EXPECT_NE(data.find("-\rS"), std::string::npos) << "a line ended by CR alone";
  EXPECT_NE(data.find("\x85\n"), std::string::npos) << "a line ended by LF alone";
}

}  // namespace
}  // namespace tallyra::sim
