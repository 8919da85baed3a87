// The language of the user's texts, from the locale's variables as every
// program of the system reads them: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty. "pl_PL.UTF-8" gives "pl"; "C", "POSIX",
// nothing at all, or a value that names no language give "en", the
// language of the built-in texts.
//
// The desktop program's menu (Settings > Language) can choose a language
// that goes before the locale; the command line always follows the locale.
#pragma once

#include <optional>
#include <string>

namespace tallyra::support {

/// The language built into the programs.
inline constexpr const char* kBuiltInLanguage = "en";

/// The language code (two or three lower-case letters) of a locale name
/// such as "pl_PL.ISO-8859-2@euro"; kBuiltInLanguage for "C", "POSIX" and
/// anything that does not begin with a language code.
std::string LanguageOfLocale(const std::string& locale);

/// The user's language from LC_ALL, LC_MESSAGES and LANG.
std::string UserLanguage();

/// The language chosen in the program for this process ("en", "pl"), or
/// nullopt to follow the user's own "Strings.ini" and the locale
/// (StringsFileCandidates). A value that names no language counts as
/// nullopt.
void ChooseLanguage(std::optional<std::string> language);
std::optional<std::string> ChosenLanguage();

/// True for a language code as LanguageOfLocale gives them: two or three
/// lower-case letters.
bool IsLanguageCode(const std::string& code);

}  // namespace tallyra::support
