/*
 * Pushes translated texts into the link layer for three groups: the port messages as
 * PortMessageTexts lists them, then each network message and each net line fault looked up by its
 * key in the main section. The built-in text is passed as the default for each key.
 */
#include "app/LineTexts.h"

#include <cstddef>

#include "link/NetLineFaults.h"
#include "link/NetworkMessages.h"
#include "link/PortMessages.h"

namespace tallyra::app {

void LoadLineTexts(const i18n::TStringsFile& strings) {
  for (const i18n::TPortMessageText& entry : i18n::PortMessageTexts(strings)) {
    link::SetPortMessage(static_cast<link::PortMessageId>(entry.Index), entry.Text);
  }
  // Each number from 0 to Count-1 is both the message id and the index into the key array, so the
  // keys must be listed in id order.
  for (int i = 0; i < link::NetworkMessageCount; ++i) {
    const auto id = static_cast<link::NetworkMessageId>(i);
    link::SetNetworkMessage(id, strings.Text(i18n::kMainSection, link::kNetworkMessageKeys[static_cast<std::size_t>(i)],
                                             link::NetworkMessageDefault(id)));
  }
  for (int i = 0; i < link::kNetLineFaultCount; ++i) {
    const auto fault = static_cast<link::TNetLineFault>(i);
    link::SetNetLineFaultMessage(fault, strings.Text(i18n::kMainSection, link::kNetLineFaultKeys[i],
                                                     link::NetLineFaultBuiltInMessage(fault)));
  }
}

}  // namespace tallyra::app
