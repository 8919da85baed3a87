// The command line's texts from "Strings.ini" beside the program, read as
// the desktop program reads them at start-up.
#pragma once

#include "i18n/StringsFile.h"
#include "report/ReportParameters.h"

namespace tallyra::cli {

/// Puts the translated texts into the port message table and the network
/// messages (section "fmMain") and returns the report dialog's messages (section
/// "fmTypeReport"), built-in texts where the file has none.
report::TReportMessages LoadProgramTexts(const i18n::TStringsFile& strings = i18n::TStringsFile());

}  // namespace tallyra::cli
