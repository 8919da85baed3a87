// Reading amounts and real numbers from texts that ECRs send, whatever
// decimal separator the ECR or the user's locale used.
#pragma once

#include <string>

#include "support/Currency.h"
#include "support/EConvertError.h"

namespace tallyra::support {

/// The program's extended-precision real number.
using Real = long double;

/// The program's decimal separator, fixed at start-up.
inline constexpr char kProgramDecimalSeparator = '.';

/// Standard reading of a decimal text: blanks around it are skipped, then an
/// optional sign, digits with at most one `decimalSeparator`, and an optional
/// exponent (E or e, optional sign, digits). Anything else, an empty text or a
/// value out of range raises EConvertError. Currency is rounded to four
/// decimals, halves away from zero.
Currency StrToCurr(const std::string& text, char decimalSeparator = kProgramDecimalSeparator);
Real StrToFloat(const std::string& text, char decimalSeparator = kProgramDecimalSeparator);

/// The decimal separators of a locale, at most four characters each.
struct TLocaleSeparators {
  std::string Numeric = ".";
  std::string Monetary;
};

/// The separators of the locale `localeName`; "" names the user's, as the
/// environment sets it (LC_ALL, LC_NUMERIC / LC_MONETARY, LANG). The
/// process's own locale is neither used nor changed. An unknown locale
/// gives those of "C" (numeric ".", monetary none).
TLocaleSeparators ReadUserLocaleSeparators(const char* localeName = "");

/// Three attempts: the text as it is; with the user's locale separator
/// replaced by the program's (letter case ignored); with every "." replaced
/// by the program's. The last attempt's EConvertError propagates. The
/// user's separators (monetary for Currency, numeric for Real) are read
/// once, at the first conversion, whatever locale the process has set.
Currency TolerantStrToCurr(const std::string& text);
Real TolerantStrToFloat(const std::string& text);

/// As above, but `fallback` instead of any error.
Currency TolerantStrToCurrDef(const std::string& text, Currency fallback);
Real TolerantStrToFloatDef(const std::string& text, Real fallback);

/// The three attempts with the separators given rather than read.
Currency TolerantStrToCurrWith(const std::string& text, const std::string& localeSeparator,
                               char programSeparator);
Real TolerantStrToFloatWith(const std::string& text, const std::string& localeSeparator,
                            char programSeparator);

}  // namespace tallyra::support
