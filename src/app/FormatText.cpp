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

}  // namespace tallyra::app
