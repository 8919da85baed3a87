// The texts of a network line's protocol faults (link/NetLineFaults.h) in
// the user's language: both programs load them from the strings file's
// main section at start-up, as they load the port messages.
#pragma once

#include "i18n/StringsFile.h"

namespace tallyra::app {

/// Sets every fault's text from `strings` (the built-in English one where
/// the file has none).
void LoadNetLineFaultTexts(const i18n::TStringsFile& strings);

}  // namespace tallyra::app
