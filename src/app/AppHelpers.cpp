/*
 * Fixes the numeric locale and builds the error display text and the title; FormatSettings is a
 * function-local constant, so it holds the defaults whether or not SetupFormatSettings ran.
 */
#include "app/AppHelpers.h"

#include <clocale>

namespace tallyra::app {

// Only the LC_NUMERIC category changes; the other locale categories stay as they are.
void SetupFormatSettings() { std::setlocale(LC_NUMERIC, "C"); }

const TFormatSettings& FormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

std::string ErrorDisplayText(std::string text) {
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) text += '.';
  return text;
}

std::string ApplicationTitle(const std::string& versionText) {
  const auto dot = versionText.rfind('.');
  return std::string(kProductName) + " " +
         (dot == std::string::npos ? versionText : versionText.substr(0, dot));
}

}  // namespace tallyra::app
