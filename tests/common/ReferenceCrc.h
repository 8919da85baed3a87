// The ECR block check value computed bit by bit, straight from its
// definition (polynomial 0x8001, register starting at 0, most significant
// bit first, no reflection, no final exclusive-or), and the block an ECR
// sends built with it. Tests use it as the independent reference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyra::testing {

inline std::uint16_t ReferenceCrc(std::string_view bytes) {
  std::uint16_t reg = 0;
  for (char c : bytes) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = ((static_cast<unsigned char>(c) >> bit) & 1) != 0;
      const bool top = (reg & 0x8000) != 0;
      reg = static_cast<std::uint16_t>(reg << 1);
      if (in != top) reg ^= 0x8001;
    }
  }
  return reg;
}

/// LF, text, CR and the check value of text + CR, high byte first: a block
/// as an ECR sends it (no preamble).
inline std::string EcrBlock(std::string_view text) {
  std::string checked(text);
  checked += '\r';
  const std::uint16_t crc = ReferenceCrc(checked);
  return "\n" + checked + static_cast<char>(crc >> 8) + static_cast<char>(crc & 0xFF);
}

/// The same block with its last check byte wrong.
inline std::string BadEcrBlock(std::string_view text) {
  std::string block = EcrBlock(text);
  block.back() = static_cast<char>(block.back() ^ 0x01);
  return block;
}

}  // namespace tallyra::testing
