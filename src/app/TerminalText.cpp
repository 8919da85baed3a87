/*
 * Rewrites control bytes of UTF-8 text one byte at a time so that a terminal shows them instead of
 * acting on them.
 */
#include "app/TerminalText.h"

namespace tallyra::app {

namespace {

constexpr char kTab = '\t';
constexpr unsigned char kDel = 0x7F;
// UTF-8 of U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string VisibleControls(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 && utf8[i] != kTab) {
      shown += '^';
      // Adding 0x40 maps a C0 byte to its caret letter: 0x1B becomes '[' and 0x00 becomes '@'.
      shown += static_cast<char>(byte + 0x40);
    } else if (byte == kDel) {
      shown += "^?";
    } else if (byte == kC1Lead && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      shown += kReplacement;
      // Skips the continuation byte, so the two-byte C1 sequence becomes a single U+FFFD.
      ++i;
    } else {
      shown += utf8[i];
    }
  }
  return shown;
}

}  // namespace tallyra::app
