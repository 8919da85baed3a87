/*
 * Reads and writes the language code under the key "Language" in the settings section of an ini
 * file. A value that IsLanguageCode refuses reads as no setting, and nullopt is written as an
 * empty value.
 */
#include "app/LanguageSetting.h"

#include "app/EIniFileException.h"
#include "app/FormatText.h"
#include "app/SerialSettings.h"
#include "support/FileLocations.h"
#include "support/IniFile.h"
#include "support/UserLanguage.h"

namespace tallyra::app {

namespace {

constexpr const char* kLanguageKey = "Language";

}  // namespace

std::optional<std::string> LoadLanguageSetting(const std::string& path) {
  const std::string value =
      support::TIniFile(path).ReadString(TSerialSettings::SettingsSection, kLanguageKey, std::string());
  // The code becomes part of a file name: letters only.
  if (!support::IsLanguageCode(value)) return std::nullopt;
  return value;
}

void SaveLanguageSetting(const std::string& path, const std::optional<std::string>& language) {
  // Only for an installed copy is the folder of the settings file made before writing.
  if (support::IsInstalledCopy()) support::MakeFolderFor(path);
  support::TIniFile ini(path);
  // A refused write raises EIniFileException naming the path. FormatText inserts the path as it
  // is, even when it holds a "%".
  if (!ini.WriteString(TSerialSettings::SettingsSection, kLanguageKey, language.value_or(std::string()))) {
    throw EIniFileException(FormatText("Unable to write to %s", {path}));
  }
}

}  // namespace tallyra::app
