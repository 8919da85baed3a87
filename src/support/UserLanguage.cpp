#include "support/UserLanguage.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace tallyra::support {

namespace {

std::mutex chosenLock;
std::optional<std::string> chosen;

}  // namespace

bool IsLanguageCode(const std::string& code) {
  if (code.size() < 2 || code.size() > 3) return false;
  for (const char c : code) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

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

void ChooseLanguage(std::optional<std::string> language) {
  std::lock_guard lock(chosenLock);
  chosen = language && IsLanguageCode(*language) ? std::move(language) : std::nullopt;
}

std::optional<std::string> ChosenLanguage() {
  std::lock_guard lock(chosenLock);
  return chosen;
}

}  // namespace tallyra::support
