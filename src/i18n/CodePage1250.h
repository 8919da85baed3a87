// Report lines (and the report's file name) are bytes in the Windows code
// page 1250; a terminal and the windows want UTF-8. Texts from
// "Strings.ini" are UTF-8 already.
#pragma once

#include <string>
#include <string_view>

namespace tallyra::i18n {

/// `text` in code page 1250 as UTF-8; the five bytes the code page leaves
/// undefined (0x81, 0x83, 0x88, 0x90, 0x98) become U+FFFD.
std::string Cp1250ToUtf8(std::string_view text);

}  // namespace tallyra::i18n
