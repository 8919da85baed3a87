/*
 * Tests the numbered code tables that translate between ECR bytes and PC characters one byte at a
 * time. The checks index a TCodeTable from 0 to 383: TranslateIn maps byte c through entry c,
 * TranslateOut through entry c + 128, so entries 128..255 serve both directions. For example In(1,
 * 0xE0) and Out(1, 0x60) both read entry 0xE0, and kMappings gives 0x20 for both. Tables 1 and 3
 * are checked at each rule's edges and by counts of changed entries. The others must keep ASCII
 * coming in, send capitals and blank the upper half. Numbers outside 1..kCodeTableCount throw
 * out_of_range.
 */
#include "link/CodeTables.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tallyra::link {
namespace {

// Cast to char so values 128..255 arrive as that single byte.
std::string Byte(int c) { return std::string(1, static_cast<char>(c)); }

// Translates one byte and reads the result back as unsigned, so bytes from 0x80 up compare equal
// to the positive ints in the tables instead of as negative chars.
int In(int table, int ecrByte) {
  return static_cast<std::uint8_t>(TranslateIn(CodeTableByNumber(table), Byte(ecrByte))[0]);
}
int Out(int table, int pcChar) {
  return static_cast<std::uint8_t>(TranslateOut(CodeTableByNumber(table), Byte(pcChar))[0]);
}

struct Mapping {
  int table;
  bool toEcr;  // false: ECR byte -> PC character; true: PC character -> ECR byte
  int from;
  int to;
};

// The boundaries of every rule of tables 1 and 3.
constexpr Mapping kMappings[] = {
    // Table 1, ECR -> PC.
    {1, false, 0x00, 0x00}, {1, false, 0x25, 0x25}, {1, false, 0x26, 0xB9}, {1, false, 0x5F, 0x5F},
    {1, false, 0x60, 0xC0}, {1, false, 0x61, 0xC1}, {1, false, 0x7A, 0xDA}, {1, false, 0x7B, 0xDC},
    {1, false, 0x7C, 0xDE}, {1, false, 0x7D, 0xDF}, {1, false, 0x7E, 0xDB}, {1, false, 0x7F, 0xDD},
    {1, false, 0xE0, 0x20}, {1, false, 0xE1, 0x41}, {1, false, 0xFF, 0x5F}, {1, false, 0xA6, 0x26},
    // Table 1, PC -> ECR.
    {1, true, 0x26, 0x26}, {1, true, 0x5F, 0x5F}, {1, true, 0x60, 0x20}, {1, true, 0x61, 0x41},
    {1, true, 0x7F, 0x5F}, {1, true, 0x80, 0x20}, {1, true, 0xB8, 0x20}, {1, true, 0xB9, 0x26},
    {1, true, 0xBF, 0x20}, {1, true, 0xC0, 0x60}, {1, true, 0xC1, 0x61}, {1, true, 0xE1, 0x61},
    {1, true, 0xDA, 0x7A}, {1, true, 0xE0, 0x60}, {1, true, 0xFA, 0x7A}, {1, true, 0xDB, 0x7E},
    {1, true, 0xFB, 0x7E}, {1, true, 0xDC, 0x7B}, {1, true, 0xFC, 0x7B}, {1, true, 0xDD, 0x7F},
    {1, true, 0xFD, 0x7F}, {1, true, 0xDE, 0x7C}, {1, true, 0xDF, 0x7D}, {1, true, 0xFE, 0x7C},
    {1, true, 0xFF, 0x7D},
    // Table 3, ECR -> PC.
    {3, false, 0x23, 0x23}, {3, false, 0x24, 0xA5}, {3, false, 0x25, 0x25}, {3, false, 0x26, 0xA5},
    {3, false, 0x27, 0xAF}, {3, false, 0x28, 0xCA}, {3, false, 0x29, 0xA3}, {3, false, 0x5A, 0x5A},
    {3, false, 0x5B, 0xC6}, {3, false, 0x5C, 0xD1}, {3, false, 0x5D, 0xD3}, {3, false, 0x5E, 0x8C},
    {3, false, 0x5F, 0x8F}, {3, false, 0x60, 0x20}, {3, false, 0x7F, 0x20}, {3, false, 0xE1, 0x41},
    {3, false, 0xA8, 0x20}, {3, false, 0xDB, 0x5B},
    // Table 3, PC -> ECR.
    {3, true, 0x24, 0x20}, {3, true, 0x26, 0x26}, {3, true, 0x27, 0x20}, {3, true, 0x28, 0x20},
    {3, true, 0x29, 0x20}, {3, true, 0x5B, 0x5B}, {3, true, 0x60, 0x20}, {3, true, 0x61, 0x41},
    {3, true, 0x7A, 0x5A}, {3, true, 0x7F, 0x5F}, {3, true, 0x8C, 0x5E}, {3, true, 0x9C, 0x5E},
    {3, true, 0x8F, 0x5F}, {3, true, 0x9F, 0x5F}, {3, true, 0xA3, 0x29}, {3, true, 0xB3, 0x29},
    {3, true, 0xA5, 0x24}, {3, true, 0xB9, 0x24}, {3, true, 0xAF, 0x27}, {3, true, 0xBF, 0x27},
    {3, true, 0xC6, 0x5B}, {3, true, 0xE6, 0x5B}, {3, true, 0xCA, 0x28}, {3, true, 0xEA, 0x28},
    {3, true, 0xD1, 0x5C}, {3, true, 0xF1, 0x5C}, {3, true, 0xD3, 0x5D}, {3, true, 0xF3, 0x5D},
    {3, true, 0x80, 0x20}, {3, true, 0xA4, 0x20}, {3, true, 0xFF, 0x20},
};

// Each row runs in the direction toEcr names; a failure reports table, direction and source byte
// in hex.
TEST(CodeTables, GivenTablesMapEveryRuleBoundary) {
  for (const Mapping& m : kMappings) {
    const int got = m.toEcr ? Out(m.table, m.from) : In(m.table, m.from);
    EXPECT_EQ(got, m.to) << "table " << m.table << (m.toEcr ? " out " : " in ") << std::hex
                         << m.from;
  }
}

// How many entries of each third differ from the plain value (identity in
// A and B, a blank in C): catches a stray entry that no rule names.
struct Exceptions {
  // table is a table number; a, b and c are the expected counts of changed entries in the first,
  // second and last 128 entries.
  int table, a, b, c;
};

TEST(CodeTables, GivenTablesChangeNothingElse) {
  constexpr Exceptions kCounts[] = {
      // A: 0x26 and 0x60..0x7F; B: 0x60..0x7F; C: 0xB9, 2 x 27 letters, 2 x 5 more.
      {1, 33, 32, 65},
      // A: 10 letters and 0x60..0x7F; B: 5 blanks and 0x61..0x7F; C: 9 letters in 2 forms.
      {3, 42, 36, 18},
  };
  for (const Exceptions& e : kCounts) {
    const TCodeTable& t = CodeTableByNumber(e.table);
    int a = 0, b = 0, c = 0;
    // B is counted against i like A, not against 128 + i, and C against a blank, the value other
    // tables give there.
    for (int i = 0; i < 128; ++i) {
      a += t[i] != i;
      b += t[128 + i] != i;
      c += t[256 + i] != 0x20;
    }
    EXPECT_EQ(a, e.a) << "table " << e.table;
    EXPECT_EQ(b, e.b) << "table " << e.table;
    EXPECT_EQ(c, e.c) << "table " << e.table;
  }
}

TEST(CodeTables, OtherTablesKeepAsciiSendCapitalsAndBlankTheUpperHalf) {
  for (int n = 1; n <= kCodeTableCount; ++n) {
    if (n == 1 || n == 3) continue;
    for (int c = 0; c < 128; ++c) {
      EXPECT_EQ(In(n, c), c) << "table " << n << " in " << c;
      // For example 'q' (0x71) must go out as 'Q' (0x51); every other byte below 128 goes out
      // unchanged.
      const int capital = c >= 'a' && c <= 'z' ? c - 0x20 : c;
      EXPECT_EQ(Out(n, c), capital) << "table " << n << " out " << c;
      EXPECT_EQ(Out(n, c + 128), 0x20) << "table " << n << " out " << c + 128;
    }
  }
}

TEST(CodeTables, LanguagesFollowTheLanguageList) {
  const char* const kNames[kCodeTableCount] = {
      "Bulgarian", "Lithuanian", "Polish", "Macedonian", "Serbian (Cyrillic)",
      "Serbian (Latin)", "Estonian", "Swedish", "Mongolian", "Czech", "Slovak", "Romanian",
      "Greek", "Turkey", "Latvia", "Ukrainian", "Hungarian", "Albania",
      "England (United Kingdom)"};
  // Tables are numbered from 1, so table n's name is kNames[n - 1].
  for (int n = 1; n <= kCodeTableCount; ++n) EXPECT_EQ(CodeTableLanguage(n), kNames[n - 1]);
}

TEST(CodeTables, NumbersOutsideTheRangeAreRefused) {
  // 20 is the first number past the 19 named tables; 0 and negatives fall below the range.
  for (int n : {0, -1, 20, 1000}) {
    EXPECT_THROW(CodeTableByNumber(n), std::out_of_range) << n;
    EXPECT_THROW(CodeTableLanguage(n), std::out_of_range) << n;
  }
}

TEST(CodeTables, TranslationKeepsLengthAndWorksByteByByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const TCodeTable& t = CodeTableByNumber(3);
  // Every byte 0..255 goes through both directions, so each position must equal its table entry
  // and the length must stay 256.
  const std::string in = TranslateIn(t, all);
  const std::string out = TranslateOut(t, all);
  ASSERT_EQ(in.size(), 256u);
  ASSERT_EQ(out.size(), 256u);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(static_cast<std::uint8_t>(in[c]), t[c]);
    EXPECT_EQ(static_cast<std::uint8_t>(out[c]), t[c + 128]);
  }
  EXPECT_EQ(TranslateIn(t, ""), "");
  // Traced through table 3: a, b and c go out as capitals, '(' (0x28) becomes a blank, and 0xCA
  // becomes 0x28, matching kMappings.
  EXPECT_EQ(TranslateOut(t, "abc(\xCA"), "ABC \x28");
}

}  // namespace
}  // namespace tallyra::link
