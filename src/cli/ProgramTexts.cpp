/*
 * Loads the translated line and network texts, then builds the report messages from the file.
 */
#include "cli/ProgramTexts.h"

#include "app/LineTexts.h"

namespace tallyra::cli {

report::TReportMessages LoadProgramTexts(const i18n::TStringsFile& strings) {
  app::LoadLineTexts(strings);
  report::TReportMessages messages;
  for (const char* key : i18n::kReportMessageKeys) {
    // Keys that the messages table does not know are skipped; the built-in text is the default.
    if (std::string* text = messages.Find(key)) {
      *text = strings.Text(report::kReportFormSection, key, *text);
    }
  }
  return messages;
}

}  // namespace tallyra::cli
