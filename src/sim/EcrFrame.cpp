/*
 * Builds the byte blocks the simulated ECR and PC exchange, all framed by EcrFrame and checked by
 * SimCrc16, which SimCrcIntact reuses to verify a received block.
 */
#include "sim/EcrFrame.h"

namespace tallyra::sim {

namespace {
constexpr char kLf = '\x0A';
constexpr char kCr = '\x0D';
}  // namespace

std::uint16_t SimCrc16(std::string_view bytes, std::uint16_t start) {
  std::uint16_t reg = start;
  for (unsigned char byte : bytes) {
    reg ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // Top bit set: shift it out and fold in the polynomial.
      if (reg & 0x8000) {
        reg = static_cast<std::uint16_t>((reg << 1) ^ 0x8001);
      } else {
        reg = static_cast<std::uint16_t>(reg << 1);
      }
    }
  }
  return reg;
}

bool SimCrcIntact(std::string_view text, std::uint8_t hi, std::uint8_t lo) {
  std::uint16_t reg = SimCrc16(text);
  const char tail[] = {kCr, static_cast<char>(hi), static_cast<char>(lo)};
  reg = SimCrc16(std::string_view(tail, 3), reg);
  // Running the register on over the appended check bytes leaves zero when they match the text
  // plus CR.
  return reg == 0;
}

std::string EcrFrame(std::string_view text, bool wrongCrc) {
  std::string frame;
  frame.reserve(text.size() + 4);
  frame += kLf;
  frame += text;
  frame += kCr;
  // The leading LF is outside the check value; an empty text gives LF, CR, 0x80, 0x09, or 0x81,
  // 0x08 when spoiled.
  std::uint16_t crc = SimCrc16(std::string_view(frame).substr(1));
  if (wrongCrc) crc ^= 0x0101;
  frame += static_cast<char>(crc >> 8);
  frame += static_cast<char>(crc & 0xFF);
  return frame;
}

std::string PcFrame(std::string_view text, int preamble, bool wrongCrc) {
  return std::string(static_cast<std::size_t>(preamble), '\xFF') + EcrFrame(text, wrongCrc);
}

std::string PcTake(int number) {
  std::string take = "\x11\x11";
  // Only the last two digits count: 42 gives '4', '2', and so does 142.
  take += static_cast<char>('0' + (number / 10) % 10);
  take += static_cast<char>('0' + number % 10);
  return take;
}

std::string PcFree(int preamble) {
  const std::string fill(static_cast<std::size_t>(preamble), '\xFF');
  return fill + "\x13\x13\x13" + fill;
}

}  // namespace tallyra::sim
