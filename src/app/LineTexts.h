// The line's texts in the user's language: the port messages, what a
// network server did, and a network line's protocol faults. Both programs
// load them from the strings file's main section at start-up.
#pragma once

#include "i18n/StringsFile.h"

namespace tallyra::app {

/// Sets every one of those texts from `strings` (the built-in English one
/// where the file has none; the port messages as PortMessageTexts gives
/// them).
void LoadLineTexts(const i18n::TStringsFile& strings);

}  // namespace tallyra::app
