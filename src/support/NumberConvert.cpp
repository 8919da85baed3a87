/*
 * Converts decimal texts to Currency and Real in two steps: ParseDecimal splits a text into sign,
 * significant digits and a power of ten, then ToCurrency or ToReal builds the value, and a failure
 * in either step raises EConvertError through Fail. The tolerant readers retry with rewritten
 * separators through Tolerant, taking the locale's separators from UserSeparators, which reads
 * them once per process.
 */
#include "support/NumberConvert.h"

#include <charconv>
#include <clocale>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

namespace tallyra::support {
namespace {

// A decimal text taken apart: the value is ±digits × 10^exponent, with the
// digits free of leading zeros (empty for zero).
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Decimal> ParseDecimal(const std::string& text, char separator) {
  // Only spaces count as blanks; a text of nothing but spaces gives no value, and end stops before
  // any trailing spaces.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t end = text.find_last_not_of(' ') + 1;
  std::size_t i = first;
  Decimal d;
  if (text[i] == '+' || text[i] == '-') d.negative = text[i++] == '-';
  bool anyDigit = false;
  bool point = false;
  std::int64_t fractionDigits = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      // Leading zeros are dropped but still counted as fraction digits, so "0.05" gives digits "5"
      // and exponent -2.
      if (!(d.digits.empty() && c == '0')) d.digits += c;
      if (point) ++fractionDigits;
    } else if (c == separator && !point) {
      point = true;
    } else {
      // The first other character ends the mantissa; a second separator also lands here, and
      // unless an exponent follows, the check against end rejects the text, as with "1.2.3".
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < end && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    bool exponentDigit = false;
    for (; i < end && IsDigit(text[i]); ++i) {
      exponentDigit = true;
      // Far beyond any representable value; stops the counter from overflowing.
      if (exponent < 100'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    // An E without digits, as in "1.5E", makes the whole text invalid.
    if (!exponentDigit) return std::nullopt;
    if (negativeExponent) exponent = -exponent;
  }
  if (i != end) return std::nullopt;
  // Fraction digits move the exponent down: "12.5E1" gives digits "125" and exponent 1 - 1 = 0.
  d.exponent = exponent - fractionDigits;
  return d;
}

[[noreturn]] void Fail(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

// Adds one decimal digit to `value`; false on passing the largest Currency.
bool PushDigit(std::uint64_t& value, int digit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Keeps value × 10 + digit within the int64 maximum, so the unsigned value always converts back
  // to a non-negative number.
  if (value > (kMax - digit) / 10) return false;
  value = value * 10 + digit;
  return true;
}

std::optional<Currency> ToCurrency(const Decimal& d) {
  // Scaled value = digits × 10^(exponent + 4), rounded to a whole number.
  const std::int64_t length = static_cast<std::int64_t>(d.digits.size());
  // Currency holds four decimals, so digits shift four places further; kept counts the digits
  // before the rounding position and is negative when all lie more than one place below it.
  const std::int64_t shift = d.exponent + 4;
  const std::int64_t kept = shift >= 0 ? length : length + shift;
  std::uint64_t value = 0;
  for (std::int64_t k = 0; k < kept; ++k) {
    if (!PushDigit(value, d.digits[k] - '0')) return std::nullopt;
  }
  // Zeros are pushed only onto a non-zero value, so a zero with a huge exponent stays zero instead
  // of failing.
  for (std::int64_t k = 0; k < shift && value != 0; ++k) {
    if (!PushDigit(value, 0)) return std::nullopt;
  }
  // Rounds on the first dropped digit: "1.23456" gives 12345 with next digit 6, so 12346, that is
  // 1.2346.
  if (kept >= 0 && kept < length && d.digits[kept] >= '5') {
    if (value == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    ++value;
  }
  const auto scaled = static_cast<std::int64_t>(value);
  // The sign is applied last, so halves round away from zero: "-0.00005" gives -1 scaled.
  return Currency::FromScaled(d.negative ? -scaled : scaled);
}

std::optional<Real> ToReal(const Decimal& d) {
  if (d.digits.empty()) return Real{0};
  // Rebuilt as digits, "e" and the exponent, so from_chars reads a fixed form whatever separator
  // the text used.
  const std::string normal =
      (d.negative ? "-" : "") + d.digits + "e" + std::to_string(d.exponent);
  Real value = 0;
  const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  // Out of range while digits plus exponent is negative means a magnitude below one, so it is
  // underflow; overflow still fails below.
  if (error == std::errc::result_out_of_range &&
      static_cast<std::int64_t>(d.digits.size()) + d.exponent < 0) {
    return Real{0};  // too small to hold: zero
  }
  if (error != std::errc() || end != normal.data() + normal.size()) return std::nullopt;
  return value;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Every occurrence of `from` replaced by `to`, ASCII letter case ignored.
std::string ReplaceAllNoCase(const std::string& text, const std::string& from,
                             const std::string& to) {
  if (from.empty()) return text;
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    // Matches are taken left to right without overlap, and replaced text is not scanned again.
    bool match = i + from.size() <= text.size();
    for (std::size_t k = 0; match && k < from.size(); ++k) {
      match = LowerAscii(text[i + k]) == LowerAscii(from[k]);
    }
    if (match) {
      result += to;
      i += from.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

template <typename Read>
auto Tolerant(const std::string& text, const std::string& localeSeparator, char programSeparator,
              Read read) {
  const std::string program(1, programSeparator);
  try {
    // Only EConvertError is caught. Example: with locale separator ",", "12,5" fails as it is,
    // then reads as "12.5".
    return read(text, programSeparator);
  } catch (const EConvertError&) {
  }
  if (!localeSeparator.empty()) {
    try {
      return read(ReplaceAllNoCase(text, localeSeparator, program), programSeparator);
    } catch (const EConvertError&) {
    }
  }
  // No catch here: this attempt's error is the one the caller sees.
  return read(ReplaceAllNoCase(text, ".", program), programSeparator);
}

// The user's separators once, at first use: the process's own locale may be
// pinned to "C" for number formatting (the desktop program does that) or
// never set at all (the command line), so they come from the locale that
// the environment names, without changing the process's.
const TLocaleSeparators& UserSeparators() {
  // A function-local static: initialised once, even with concurrent first callers.
  static const TLocaleSeparators separators = ReadUserLocaleSeparators();
  return separators;
}

}  // namespace

Currency StrToCurr(const std::string& text, char decimalSeparator) {
  const auto decimal = ParseDecimal(text, decimalSeparator);
  const auto value = decimal ? ToCurrency(*decimal) : std::nullopt;
  if (!value) Fail(text);
  return *value;
}

Real StrToFloat(const std::string& text, char decimalSeparator) {
  const auto decimal = ParseDecimal(text, decimalSeparator);
  const auto value = decimal ? ToReal(*decimal) : std::nullopt;
  if (!value) Fail(text);
  return *value;
}

Currency TolerantStrToCurrWith(const std::string& text, const std::string& localeSeparator,
                               char programSeparator) {
  return Tolerant(text, localeSeparator, programSeparator,
                  [](const std::string& t, char s) { return StrToCurr(t, s); });
}

Real TolerantStrToFloatWith(const std::string& text, const std::string& localeSeparator,
                            char programSeparator) {
  return Tolerant(text, localeSeparator, programSeparator,
                  [](const std::string& t, char s) { return StrToFloat(t, s); });
}

Currency TolerantStrToCurr(const std::string& text) {
  return TolerantStrToCurrWith(text, UserSeparators().Monetary, kProgramDecimalSeparator);
}

Real TolerantStrToFloat(const std::string& text) {
  return TolerantStrToFloatWith(text, UserSeparators().Numeric, kProgramDecimalSeparator);
}

Currency TolerantStrToCurrDef(const std::string& text, Currency fallback) {
  try {
    return TolerantStrToCurr(text);
  } catch (...) {
    return fallback;
  }
}

Real TolerantStrToFloatDef(const std::string& text, Real fallback) {
  try {
    return TolerantStrToFloat(text);
  } catch (...) {
    return fallback;
  }
}

}  // namespace tallyra::support
