// The application-wide helpers that do not depend on the window toolkit:
// the process-wide formatting settings fixed at start-up, the text that
// the general error display shows, and the title formed from the product
// name and the version text.
#pragma once

#include <array>
#include <string>

namespace tallyra::app {

/// The product name in the application title.
inline constexpr const char* kProductName = "Tallyra";

/// The formats that every number and date conversion of the program uses.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '.';
  std::string ShortDateFormat = "dd.mm.yyyy";
  std::string LongTimeFormat = "hh:mm:ss";
  /// Sunday to Saturday (UTF-8).
  std::array<std::string, 7> ShortDayNames{"нд", "пн", "вт", "ср", "чт", "пт", "сб"};
  /// Follow the user's regional settings when they change: never.
  bool UpdateFromSystem = false;
};

/// Fixes the program's formats (and the C library's numeric locale, so
/// that "." is the decimal separator of every conversion). Called first
/// thing when the main window is created; later changes of the user's
/// regional settings have no effect.
void SetupFormatSettings();
/// The program's formats (the fixed ones, also before SetupFormatSettings).
const TFormatSettings& FormatSettings();

/// The text the general error display shows for an error message: a full
/// stop is appended when the text is not empty and its last character
/// sorts after "." (code above 0x2E), so "Invalid check sum !" and a text
/// ending in ")" stay as they are.
std::string ErrorDisplayText(std::string text);

/// "Tallyra v1.2.3" from the version text "v1.2.3.4": the product name,
/// a blank, and the version text with its last full stop and everything
/// after it removed (a text without a full stop is kept whole).
std::string ApplicationTitle(const std::string& versionText);

}  // namespace tallyra::app
