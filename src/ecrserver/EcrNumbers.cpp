/*
 * Parses ECR integers strictly and formats fixed-point amounts and byte sequences. ReadInteger is
 * the one parser; ReadIntegerDef and StrToInt only decide what happens when it finds no number,
 * giving a fallback or an EConvertError.
 */
#include "ecrserver/EcrNumbers.h"

#include <algorithm>
#include <cstdlib>

#include "support/EConvertError.h"

namespace tallyra::ecrserver {

std::optional<std::int32_t> ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping just past 2^31 keeps the 64-bit value from overflowing on long digit strings, while
    // still letting "-2147483648" through. The range check below then rejects "2147483648".
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t ReadIntegerDef(std::string_view text, std::int32_t fallback) {
  return ReadInteger(text).value_or(fallback);
}

std::int32_t StrToInt(std::string_view text) {
  if (const auto value = ReadInteger(text)) return *value;
  throw support::EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::string FormatAmount(support::Currency amount, int decimals) {
  decimals = std::clamp(decimals, 0, 4);
  std::int64_t divisor = 1;
  // Scaled counts ten-thousandths. For example, 1.2345 (Scaled 12345) with 3 decimals gives
  // divisor 10 and units 1234; the remainder 5, doubled to 10, reaches the divisor and rounds the
  // result up to "1.235".
  for (int i = decimals; i < 4; ++i) divisor *= 10;
  const bool negative = amount.Scaled < 0;
  // Work on the magnitude as unsigned so that the most negative value fits.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(amount.Scaled)
                                     : static_cast<std::uint64_t>(amount.Scaled);
  const auto udivisor = static_cast<std::uint64_t>(divisor);
  std::uint64_t units = magnitude / udivisor;
  if (magnitude % udivisor * 2 >= udivisor) ++units;

  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string text = std::to_string(units / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(units % scale);
    text += '.';
    text += std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
  }
  // An amount that rounds to zero gets no sign: Scaled -4 with 0 decimals gives "0".
  if (negative && units != 0) text.insert(text.begin(), '-');
  return text;
}

std::string LittleEndianBytes(std::uint64_t value, int size) {
  std::string bytes;
  // A size of 0 still gives one byte. For example, 0x1234 with size 2 gives 0x34, then 0x12.
  for (int i = 0; i < std::clamp(size, 1, 8); ++i) {
    bytes += static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

}  // namespace tallyra::ecrserver
