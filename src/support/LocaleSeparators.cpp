/*
 * Reads the decimal separators of a named locale through a locale object of its own, so the
 * process's current locale is never touched; the object is freed only after both texts are copied
 * out of it.
 */
#include "support/NumberConvert.h"

#include <langinfo.h>
#include <locale.h>

namespace tallyra::support {

TLocaleSeparators ReadUserLocaleSeparators(const char* localeName) {
  TLocaleSeparators separators;
  const locale_t user = ::newlocale(LC_NUMERIC_MASK | LC_MONETARY_MASK, localeName, static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return separators;  // an unknown locale: the "C" ones
  const auto item = [user](nl_item what) {
    const char* text = ::nl_langinfo_l(what, user);
    // Cut to four bytes; a null answer gives the empty text.
    return std::string(text != nullptr ? text : "").substr(0, 4);
  };
  separators.Numeric = item(RADIXCHAR);
  separators.Monetary = item(MON_DECIMAL_POINT);
  ::freelocale(user);
  return separators;
}

}  // namespace tallyra::support
