#include "cli/ProgramTexts.h"

#include "app/NetLineFaultTexts.h"
#include "link/NetworkMessages.h"
#include "link/PortMessages.h"

namespace tallyra::cli {

report::TReportMessages LoadProgramTexts(const i18n::TStringsFile& strings) {
  for (const i18n::TPortMessageText& entry : i18n::PortMessageTexts(strings)) {
    link::SetPortMessage(static_cast<link::PortMessageId>(entry.Index), entry.Text);
  }
  for (int i = 0; i < link::NetworkMessageCount; ++i) {
    const auto id = static_cast<link::NetworkMessageId>(i);
    link::SetNetworkMessage(id, strings.Text(i18n::kMainSection, link::kNetworkMessageKeys[static_cast<std::size_t>(i)],
                                             link::NetworkMessageDefault(id)));
  }
  app::LoadNetLineFaultTexts(strings);
  report::TReportMessages messages;
  for (const char* key : i18n::kReportMessageKeys) {
    if (std::string* text = messages.Find(key)) {
      *text = strings.Text(report::kReportFormSection, key, *text);
    }
  }
  return messages;
}

}  // namespace tallyra::cli
