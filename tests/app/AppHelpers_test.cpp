/*
 * Tests three app helpers: when an error text gains a full stop, how the title is cut from a
 * version text, and that the format settings stay fixed even under a locale with a decimal comma.
 */
#include "app/AppHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace tallyra::app {
namespace {

TEST(ErrorDisplayText, AppendsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  struct Case {
    const char* error;
    const char* shown;
  };
  // '!' (0x21), ')' (0x29), blank (0x20) and '-' (0x2D) sort before '.' (0x2E) and stay bare; 'i',
  // '5', '/' (0x2F) and a last byte 0x82 sort after it and gain one. "Done." gets no second stop,
  // and empty stays empty.
  const Case cases[] = {
      {"Invalid check sum !", "Invalid check sum !"},
      {"List index out of bounds (-1)", "List index out of bounds (-1)"},
      {"Unable to write to C:\\x.ini", "Unable to write to C:\\x.ini."},
      {"Read error: 5", "Read error: 5."},
      {"Done.", "Done."},
      {"", ""},
      {"ends in a blank ", "ends in a blank "},
      {"ends in a hyphen-", "ends in a hyphen-"},
      {"ends in a slash/", "ends in a slash/."},
      {"ends in \xC5\x82", "ends in \xC5\x82."},  // a non-ASCII last byte
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorDisplayText(c.error), c.shown) << c.error;
}

TEST(ApplicationTitle, DropsTheLastVersionNumber) {
  EXPECT_EQ(ApplicationTitle("v1.2.3.4"), "Tallyra v1.2.3");
  EXPECT_EQ(ApplicationTitle("v2.0.0.17"), "Tallyra v2.0.0");
  EXPECT_EQ(ApplicationTitle("v0.0.0.0"), "Tallyra v0.0.0");
  EXPECT_EQ(ApplicationTitle("v10.2.300.4001"), "Tallyra v10.2.300");
}

TEST(FormatSettings, AreTheProgramsOwnAndFixTheDecimalPoint) {
  const TFormatSettings& settings = FormatSettings();
  EXPECT_EQ(settings.DecimalSeparator, '.');
  EXPECT_EQ(settings.DateSeparator, '.');
  EXPECT_EQ(settings.ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(settings.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(settings.ShortDayNames[0], "нд");
  EXPECT_EQ(settings.ShortDayNames[6], "сб");
  EXPECT_FALSE(settings.UpdateFromSystem);

  // A locale with a decimal comma, if this system has one, no longer
  // changes how numbers are written once the formats are set up.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  SetupFormatSettings();
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", 12.5);
  EXPECT_STREQ(text, "12.50");
}

}  // namespace
}  // namespace tallyra::app
