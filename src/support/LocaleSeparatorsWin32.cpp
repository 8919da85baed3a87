#include "support/NumberConvert.h"

#include <windows.h>

namespace tallyra::support {

// Windows keeps the user's number format in the user's settings, not in
// the environment: `localeName` does not change the answer.
TLocaleSeparators ReadUserLocaleSeparators(const char* /*localeName*/) {
  const auto item = [](LCTYPE what, const char* fallback) {
    char text[8];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, what, text, sizeof text) == 0) return std::string(fallback);
    return std::string(text).substr(0, 4);
  };
  TLocaleSeparators separators;
  separators.Numeric = item(LOCALE_SDECIMAL, ".");
  separators.Monetary = item(LOCALE_SMONDECIMALSEP, ".");
  return separators;
}

}  // namespace tallyra::support
