/*
 * Sets each network line fault's message from its key in the strings file's main section, with the
 * built-in text as the default.
 */
#include "app/NetLineFaultTexts.h"

#include "link/NetLineFaults.h"

namespace tallyra::app {

void LoadNetLineFaultTexts(const i18n::TStringsFile& strings) {
  for (int i = 0; i < link::kNetLineFaultCount; ++i) {
    const auto fault = static_cast<link::TNetLineFault>(i);
    link::SetNetLineFaultMessage(fault, strings.Text(i18n::kMainSection, link::kNetLineFaultKeys[i],
                                                     link::NetLineFaultBuiltInMessage(fault)));
  }
}

}  // namespace tallyra::app
