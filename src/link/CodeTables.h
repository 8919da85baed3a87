// Code tables: the character conversion between an ECR's 7-bit national
// character set and the PC's code page. A table T has 384 bytes: a text
// from an ECR becomes T[c] for each byte c (T[0..255]), a text to an ECR
// becomes T[c + 128] (T[128..383]).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tallyra::link {

inline constexpr int kCodeTableSize = 384;
/// Tables are numbered 1 to kCodeTableCount.
inline constexpr int kCodeTableCount = 19;

using TCodeTable = std::array<std::uint8_t, kCodeTableSize>;

/// Table `number` (1..19). Throws std::out_of_range for any other number.
const TCodeTable& CodeTableByNumber(int number);

/// The language that table `number` serves, as the program's language
/// list names it ("Bulgarian", "Lithuanian", "Polish", ...). Throws
/// std::out_of_range for a number outside 1..19.
const std::string& CodeTableLanguage(int number);

/// `text` converted from the ECR's characters to the PC's: c becomes T[c].
std::string TranslateIn(const TCodeTable& table, const std::string& text);
/// `text` converted from the PC's characters to the ECR's: c becomes T[c + 128].
std::string TranslateOut(const TCodeTable& table, const std::string& text);

}  // namespace tallyra::link
