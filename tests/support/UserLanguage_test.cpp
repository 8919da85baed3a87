// The user's language from the locale's variables.
#include <gtest/gtest.h>

#include <string>

#include "common/EnvGuard.h"
#include "support/UserLanguage.h"

namespace tallyra::support {
namespace {

using testing::EnvGuard;

// The language is the leading code in lower case, before '_', '.' or '@'. "C", "POSIX", empty
// text, paths, digits or a long word like "polish" fall back to "en".
TEST(UserLanguage, TheLanguageOfALocaleName) {
  const struct {
    const char* locale;
    const char* language;
  } cases[] = {
      {"pl_PL.UTF-8", "pl"},      {"pl_PL.ISO-8859-2", "pl"}, {"pl_PL", "pl"},   {"pl", "pl"},
      {"PL_pl.utf8", "pl"},       {"de_DE@euro", "de"},       {"fil_PH", "fil"}, {"en_GB.UTF-8", "en"},
      {"C", "en"},                {"POSIX", "en"},            {"C.UTF-8", "en"}, {"", "en"},
      {"../../etc/passwd", "en"},  // a path, not a language
      {"p1_PL", "en"},            {"polish_PL", "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << c.locale;
}

// The first nonempty variable wins even when it is "C", which yields "en" in spite of a Polish
// LC_MESSAGES.
TEST(UserLanguage, TheFirstVariableSetOfLcAllLcMessagesAndLang) {
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, "pl_PL.UTF-8", "pl"},
      {nullptr, "pl_PL.UTF-8", "en_US.UTF-8", "pl"},
      {"C", "pl_PL.UTF-8", "pl_PL.UTF-8", "en"},
      {"pl_PL.ISO-8859-2", "C", "C", "pl"},
      {"", "", "pl_PL.UTF-8", "pl"},  // empty counts as not set
  };
  for (const auto& c : cases) {
    // A null pointer in the table stands for the variable not being set.
    EnvGuard all("LC_ALL", c.lcAll);
    EnvGuard messages("LC_MESSAGES", c.lcMessages);
    EnvGuard lang("LANG", c.lang);
    EXPECT_EQ(UserLanguage(), c.language) << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-")
                                          << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace tallyra::support
