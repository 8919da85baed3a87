// The bytes of the ECR block protocol on the line: the preamble by speed,
// the 16-bit check value, and the messages the PC sends (take, free,
// block, ACK, NAK, noise). Pure functions; any thread may call them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyra::link {

inline constexpr std::uint8_t kLF = 0x0A;
inline constexpr std::uint8_t kCR = 0x0D;
inline constexpr std::uint8_t kACK = 0x06;
inline constexpr std::uint8_t kNAK = 0x15;
inline constexpr std::uint8_t kDC1 = 0x11;
inline constexpr std::uint8_t kDC3 = 0x13;
inline constexpr std::uint8_t kFiller = 0xFF;
inline constexpr std::uint8_t kNoise = 0xFE;

/// Rows of the preamble table: speed in baud and the number of 0xFF bytes
/// that open a block or surround a free message at that speed.
struct PreambleRow {
  std::int32_t speed;
  int count;
};
inline constexpr std::array<PreambleRow, 8> kPreambleTable = {{
    {1200, 1}, {2400, 2}, {4800, 4}, {9600, 9}, {14400, 4}, {19200, 7}, {28800, 9}, {38400, 15},
}};

/// The table's speeds as a text: "1200, 2400, ..., 38400".
std::string PreambleSpeedList();
/// Row of `speed` in the preamble table, or -1.
int PreambleRowOf(std::int32_t speed);
/// Number of 0xFF bytes of row `row`; std::out_of_range for a row outside
/// the table (a speed that is not in it).
int PreambleCount(int row);

/// The most characters of a block the PC sends, up to and including its
/// CR; the two check bytes follow outside this limit.
inline constexpr std::size_t kMaxFrameText = 255;

/// One step of the check register: polynomial 0x8001, most significant
/// bit first, no reflection.
std::uint16_t UpdateCrc(std::uint16_t crc, std::uint8_t byte);
/// Check value of `bytes` from a register of 0 ("123456789" -> 0xA829).
std::uint16_t Crc(std::string_view bytes);

/// 0x11 0x11 and the ECR number as two decimal digits.
std::string TakeMessage(int ecr);
/// P x 0xFF, 0x13 0x13 0x13, P x 0xFF.
std::string FreeMessage(int preamble);
/// P x 0xFF, LF, data, CR, check value high and low byte. std::length_error
/// when the data does not fit the block (more than 253 - P characters).
std::string BlockFrame(std::string_view data, int preamble);
/// 0xFF and ACK or NAK.
std::string AckNakMessage(std::uint8_t code);
/// 0xFE 0xFE.
std::string NoiseMessage();

}  // namespace tallyra::link
