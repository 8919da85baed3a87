/*
 * Fills message placeholders in one left-to-right pass, and fills only the last copy of a
 * placeholder that the program appended to a translated text.
 */
#include "app/FormatText.h"

namespace tallyra::app {

std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
  std::string result;
  result.reserve(format.size());
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      const char kind = format[i + 1];
      if (kind == '%') {
        result += '%';
        ++i;
        continue;
      }
      // "%s" and "%d" both take the next argument's text as it is. Once the arguments run out, a
      // placeholder is copied unchanged, and so is a "%" at the very end.
      if ((kind == 's' || kind == 'd') && next != args.end()) {
        result += *next++;
        ++i;
        continue;
      }
    }
    result += c;
  }
  return result;
}

std::string FillAddedPlaceholder(const std::string& text, const std::string& placeholder,
                                 const std::string& value) {
  std::string filled = text;
  const std::size_t at = filled.rfind(placeholder);
  // The last copy is found with rfind. An empty placeholder, or one that is not there, leaves the
  // text unchanged.
  if (at != std::string::npos && !placeholder.empty()) filled.replace(at, placeholder.size(), value);
  return filled;
}

}  // namespace tallyra::app
