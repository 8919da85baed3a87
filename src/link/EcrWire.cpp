/*
 * Builds the bytes the PC sends to an ECR and computes their 16-bit check value. A speed becomes a
 * filler count through PreambleRowOf then PreambleCount, and that count is what FreeMessage and
 * BlockFrame take. Eight tables, filled at compile time, let Crc fold eight bytes per step. It
 * finishes the remainder through UpdateCrc, which uses the first table alone, so both paths give
 * the same register.
 */
#include "link/EcrWire.h"

#include <stdexcept>

namespace tallyra::link {
namespace {

constexpr std::uint16_t kPolynomial = 0x8001;

// kCrcTables[0][x]: the register after byte x, from 0. kCrcTables[k][x]:
// the same followed by k zero bytes. With them the register runs over
// eight bytes at a time (each byte's share is independent of the others),
// which is what makes whole blocks fast.
using CrcTable = std::array<std::uint16_t, 256>;

constexpr std::array<CrcTable, 8> MakeCrcTables() {
  std::array<CrcTable, 8> tables{};
  for (unsigned i = 0; i < 256; ++i) {
    // Byte i enters the top of the register; each of the eight shifts adds the polynomial when a
    // set bit falls out.
    auto crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    tables[0][i] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const std::uint16_t prev = tables[k - 1][i];
      // One more zero byte after prev: its low byte moves up and its high byte is reduced through
      // table 0, exactly UpdateCrc(prev, 0).
      tables[k][i] = static_cast<std::uint16_t>((prev << 8) ^ tables[0][prev >> 8]);
    }
  }
  return tables;
}

constexpr std::array<CrcTable, 8> kCrcTables = MakeCrcTables();
constexpr const CrcTable& kCrcTable = kCrcTables[0];

}  // namespace

std::string PreambleSpeedList() {
  std::string list;
  for (const PreambleRow& row : kPreambleTable) {
    if (!list.empty()) list += ", ";
    list += std::to_string(row.speed);
  }
  return list;
}

int PreambleRowOf(std::int32_t speed) {
  for (std::size_t row = 0; row < kPreambleTable.size(); ++row) {
    // Speeds in the table are distinct, so the first match is the only one: 9600 gives row 3,
    // whose count is 9.
    if (kPreambleTable[row].speed == speed) return static_cast<int>(row);
  }
  return -1;
}

int PreambleCount(int row) {
  // A -1 from PreambleRowOf lands here, so an unlisted speed such as 57600 throws rather than
  // reading outside the table.
  if (row < 0 || row >= static_cast<int>(kPreambleTable.size())) {
    throw std::out_of_range("Range check error: speed row " + std::to_string(row) +
                            " is not in the preamble table");
  }
  return kPreambleTable[static_cast<std::size_t>(row)].count;
}

std::uint16_t UpdateCrc(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xFF]);
}

std::uint16_t Crc(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  std::uint16_t crc = 0;
  const auto& t = kCrcTables;
  // The register's two bytes go into the first two bytes of each group.
  for (; left >= 8; left -= 8, p += 8) {
    crc = static_cast<std::uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                                     t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; left > 0; --left, ++p) crc = UpdateCrc(crc, *p);
  return crc;
}

std::string TakeMessage(int ecr) {
  std::string message(2, static_cast<char>(kDC1));
  // Only the last two decimal digits go out: ECR 5 gives '0' '5'.
  message += static_cast<char>('0' + (ecr / 10) % 10);
  message += static_cast<char>('0' + ecr % 10);
  return message;
}

std::string FreeMessage(int preamble) {
  const std::string fill(static_cast<std::size_t>(preamble), static_cast<char>(kFiller));
  return fill + std::string(3, static_cast<char>(kDC3)) + fill;
}

std::string BlockFrame(std::string_view data, int preamble) {
  const auto fill = static_cast<std::size_t>(preamble);
  // The limit counts filler, LF, data and CR: at 38400 the 15 fillers leave 238 data characters,
  // 15 + 1 + 238 + 1 = 255.
  if (fill + 2 + data.size() > kMaxFrameText) {
    throw std::length_error("Block data of " + std::to_string(data.size()) +
                            " characters does not fit a frame with " + std::to_string(fill) +
                            " filler bytes");
  }
  std::string text(data);
  text += static_cast<char>(kCR);
  // The check value covers the data and CR only, not the filler or LF, and goes out high byte
  // first.
  const std::uint16_t crc = Crc(text);
  std::string frame(fill, static_cast<char>(kFiller));
  frame += static_cast<char>(kLF);
  frame += text;
  frame += static_cast<char>(crc >> 8);
  frame += static_cast<char>(crc & 0xFF);
  return frame;
}

std::string AckNakMessage(std::uint8_t code) {
  return {static_cast<char>(kFiller), static_cast<char>(code)};
}

std::string NoiseMessage() { return std::string(2, static_cast<char>(kNoise)); }

}  // namespace tallyra::link
