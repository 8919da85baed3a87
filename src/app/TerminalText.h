// Report lines shown on a terminal. The ECR's characters map to control
// bytes too (ESC, BEL, NUL, ...), and a terminal acts on those: a report
// line could clear the screen or set the window's title. Shown lines keep
// TAB and show every other control character visibly; the saved report
// keeps the exact bytes.
#pragma once

#include <string>
#include <string_view>

namespace tallyra::app {

/// `utf8` with each C0 control character other than TAB shown in caret
/// notation (NUL as "^@", ESC as "^["), DEL as "^?", and each C1 control
/// character (U+0080 to U+009F) as U+FFFD. Everything else is kept, so a
/// NUL never ends the text early.
std::string VisibleControls(std::string_view utf8);

}  // namespace tallyra::app
