// The messages the PC puts on an ECR line, written out byte by byte as the
// ECRs expect them, for tests that check what a serial object sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tallyra::testing {

inline const std::string kPcAckBytes("\xFF\x06", 2);
inline const std::string kPcNakBytes("\xFF\x15", 2);
inline const std::string kPcNoiseBytes("\xFE\xFE", 2);

/// The preamble (number of 0xFF bytes) by line speed.
struct PcSpeedRow {
  std::int32_t speed;
  std::size_t fill;
};
inline constexpr std::array<PcSpeedRow, 8> kPcSpeeds = {{
    {1200, 1}, {2400, 2}, {4800, 4}, {9600, 9}, {14400, 4}, {19200, 7}, {28800, 9}, {38400, 15},
}};

inline std::string PcFill(std::size_t n) { return std::string(n, '\xFF'); }
inline std::string PcFreeBytes(std::size_t fill) { return PcFill(fill) + "\x13\x13\x13" + PcFill(fill); }
/// The block of the data "abc".
inline std::string PcAbcFrame(std::size_t fill) {
  return PcFill(fill) + std::string("\x0A" "abc\x0D\x3C\xDE", 7);
}
inline std::string PcTakeBytes(int ecr) {
  return std::string("\x11\x11", 2) + static_cast<char>('0' + ecr / 10) + static_cast<char>('0' + ecr % 10);
}

}  // namespace tallyra::testing
