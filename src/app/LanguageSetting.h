// The language chosen under Settings > Language in the desktop program,
// kept as "Language" in section "Settings" of the settings file: a
// language code ("en", "pl"), or no key (or an empty value) to follow the
// user's own "Strings.ini" and the locale. The command line does not read
// it: it always speaks the locale's language.
#pragma once

#include <optional>
#include <string>

namespace tallyra::app {

/// The language kept in the settings file `path`; nullopt when none is
/// (no file, no key, an empty value, or one that is no language code).
std::optional<std::string> LoadLanguageSetting(const std::string& path);

/// Keeps `language` in `path` (nullopt: an empty value, to follow the
/// system), creating file and section when missing and keeping every other
/// line. Throws EIniFileException "Unable to write to %s" when refused.
void SaveLanguageSetting(const std::string& path, const std::optional<std::string>& language);

}  // namespace tallyra::app
