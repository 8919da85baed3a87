#include "link/PortMessages.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "support/TextTable.h"

namespace tallyra::link {
namespace {

constexpr std::array<std::string_view, PortMessageCount> kInitialTexts = {
    "Wait for start of communication with ECR",
    "Unable to open port %s!",
    "Read bytes %d",
    "Port %s already taken!",
    "Unable to configure port %s!",
    "Port not open %s!",
    "Not enough bytes !",
    "Read error: %d !",
    "Buffer is full !",
    "Invalid check sum !",
    "Thread is running !",
    "Invalid check sum size !",
    "Operation was interupted by user !",
};

support::TTextTable<PortMessageCount>& Messages() {
  static support::TTextTable<PortMessageCount> table(kInitialTexts);
  return table;
}

std::size_t Index(PortMessageId id) {
  const int i = static_cast<int>(id);
  if (i < 0 || i >= PortMessageCount) {
    throw std::out_of_range("Port message " + std::to_string(i) + " does not exist");
  }
  return static_cast<std::size_t>(i);
}

// Puts `value` in place of the entry's own `placeholder`: the one that the
// start-up translation puts in front of the translated value (PORT_TAKEN,
// PORT_NOT_OPEN) or after it (the others); an initial text has only one.
// Nothing else of the text is interpreted: a translated text may hold any
// other "%" characters, placeholders included, and they stay as they are.
std::string Substitute(PortMessageId id, std::string_view placeholder, const std::string& value) {
  std::string text = PortMessage(id);
  const bool inFront = id == PORT_TAKEN || id == PORT_NOT_OPEN;
  const std::size_t at = inFront ? text.find(placeholder) : text.rfind(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace

std::string PortMessage(PortMessageId id) { return Messages().Text(Index(id)); }

std::string PortMessage(PortMessageId id, const std::string& arg) { return Substitute(id, "%s", arg); }

std::string PortMessage(PortMessageId id, std::int64_t arg) {
  return Substitute(id, "%d", std::to_string(arg));
}

void SetPortMessage(PortMessageId id, const std::string& text) { Messages().Set(Index(id), text); }

void ResetPortMessages() { Messages().Reset(); }

}  // namespace tallyra::link
