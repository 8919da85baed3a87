#include "support/UserLanguage.h"

#include <cctype>
#include <cstdlib>

namespace tallyra::support {

std::string LanguageOfLocale(const std::string& locale) {
  // The language part ends at the territory, the character set or the
  // modifier. Only letters are taken: the code becomes part of a file name.
  std::string language;
  for (const char c : locale) {
    if (c == '_' || c == '.' || c == '@') break;
    if (!std::isalpha(static_cast<unsigned char>(c))) return kBuiltInLanguage;
    language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (language.size() < 2 || language.size() > 3) return kBuiltInLanguage;
  return language;
}

std::string UserLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageOfLocale(value);
  }
  return kBuiltInLanguage;
}

}  // namespace tallyra::support
