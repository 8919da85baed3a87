/*
 * Checks that Cp1250ToUtf8 passes ASCII bytes, CR, LF and an embedded NUL through unchanged. It
 * turns each listed high byte into its UTF-8 character, and each byte of the sixth case into its
 * own U+FFFD.
 */
#include "i18n/CodePage1250.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyra::i18n {
namespace {

TEST(CodePage1250, AsciiStaysAndNationalLettersBecomeUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"SUMA  12.50 PL \r\n", "SUMA  12.50 PL \r\n"},
      {"\xA5\xAF\xCA\xA3\xC6\xD1\xD3\x8C\x8F", "ĄŻĘŁĆŃÓŚŹ"},
      {"\xB9\xBF\xEA\xB3\xE6\xF1\xF3\x9C\x9F", "ążęłćńóśź"},
      {"\x80 \x8A \x9A \xA0 \xDF \xFF", "€ Š š \u00A0 ß ˙"},
      {"\x81\x83\x88\x90\x98", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {std::string("A\0B", 3), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp1250ToUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tallyra::i18n
