// Reading the whole numbers that ECRs put in their messages, and writing
// amounts with a fixed number of decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/Currency.h"

namespace tallyra::ecrserver {

/// A decimal integer: leading blanks, an optional sign, at least one digit
/// and nothing after them. Empty when the text is no such number or lies
/// outside the signed 32-bit range.
std::optional<std::int32_t> ReadInteger(std::string_view text);

/// ReadInteger, or `fallback` when the text is no number.
std::int32_t ReadIntegerDef(std::string_view text, std::int32_t fallback);

/// The same, raising support::EConvertError (naming the text) when the
/// text is no number.
std::int32_t StrToInt(std::string_view text);

/// The amount in plain decimal with `decimals` (0..4) places, rounded half
/// away from zero: 12.5 with 2 gives "12.50", 2 with 3 gives "2.000".
std::string FormatAmount(support::Currency amount, int decimals);

/// `value` in little-endian byte order, `size` bytes (1..8).
std::string LittleEndianBytes(std::uint64_t value, int size);

}  // namespace tallyra::ecrserver
