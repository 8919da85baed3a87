// Texts from "Strings.ini" are data. Several texts are a translated value
// with a placeholder that the program adds (" %s", " %d", " %d!", "%s ");
// a translation that holds "%" of its own, placeholders included, must be
// shown literally, and only the added placeholder is filled. Checked for
// every such text: the port messages of the reader and the serial object,
// and the port and speed of the main window's status bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/FormatText.h"
#include "common/CaseNames.h"
#include "common/TempDir.h"
#include "i18n/StringsFile.h"
#include "link/PortMessages.h"

namespace tallyra::app {
namespace {

using testing::TempDir;

// A port message with an added placeholder: where the program puts it and
// which kind it is.
struct AddedPlaceholder {
  const char* key;
  link::PortMessageId id;
  bool number;
  const char* before;  // "%s " in front, or nothing
  const char* after;   // " %s", " %d", " %d!", or nothing
};

constexpr AddedPlaceholder kPortMessages[] = {
    {"UNABLE_OPEN_PORT", link::UNABLE_OPEN_PORT, false, "", " %s"},
    {"READ_BYTES", link::READ_BYTES, true, "", " %d"},
    {"PORT_TAKEN", link::PORT_TAKEN, false, "%s ", ""},
    {"SETUP_PORT", link::SETUP_PORT, false, "", " %s"},
    {"PORT_NOT_OPEN", link::PORT_NOT_OPEN, false, "%s ", ""},
    {"READ_ERROR", link::READ_ERROR, true, "", " %d!"},
};

// Translations a translator might write, and some that a careless or
// hostile one might: every one must come out as it is.
const char* const kTranslations[] = {
    "Port 100% zajety",
    "Port %s nie istnieje",
    "Odczytano %d bajtow",
    "%n%n%n%n",
    "%s%s%s%s%s%s%s%s",
    "%%",
    "50%",
    "%",
    "%1 %x %p %.999999s %*d",
};

std::string Filled(std::string added, const std::string& value) {
  const std::size_t at = added.find('%');
  if (at != std::string::npos) added.replace(at, 2, value);
  return added;
}

class TranslatedTexts : public ::testing::TestWithParam<const char*> {
 protected:
  ~TranslatedTexts() override { link::ResetPortMessages(); }
  TempDir dir;
};

TEST_P(TranslatedTexts, PortMessagesFillOnlyTheAddedPlaceholder) {
  const std::string translation = GetParam();
  std::string ini = "[fmMain]\r\n";
  for (const AddedPlaceholder& m : kPortMessages) ini += std::string(m.key) + "=" + translation + "\r\n";
  const i18n::TStringsFile strings(dir.Write("Strings.ini", ini));
  for (const i18n::TPortMessageText& text : i18n::PortMessageTexts(strings)) {
    link::SetPortMessage(static_cast<link::PortMessageId>(text.Index), text.Text);
  }
  // An argument with placeholders of its own is copied as it is too.
  const std::string path = "/dev/tty%s%d";
  const std::int64_t number = -42;
  for (const AddedPlaceholder& m : kPortMessages) {
    const std::string arg = m.number ? std::to_string(number) : path;
    const std::string shown = m.number ? link::PortMessage(m.id, number) : link::PortMessage(m.id, path);
    EXPECT_EQ(shown, Filled(m.before, arg) + translation + Filled(m.after, arg)) << m.key;
  }
}

TEST_P(TranslatedTexts, StatusBarShowsPortAndSpeedAfterTheTranslation) {
  const std::string translation = GetParam();
  // STR_SERIAL_PORT + " %s" and STR_SPEED + " %d", as the main window makes them.
  EXPECT_EQ(FillAddedPlaceholder(translation + " %s", "%s", "COM%d"), translation + " COM%d");
  EXPECT_EQ(FillAddedPlaceholder(translation + " %d", "%d", "38400"), translation + " 38400");
}

INSTANTIATE_TEST_SUITE_P(WithPercentSigns, TranslatedTexts, ::testing::ValuesIn(kTranslations),
                         [](const auto& info) { return testing::CaseName(info.index, info.param); });

}  // namespace
}  // namespace tallyra::app
