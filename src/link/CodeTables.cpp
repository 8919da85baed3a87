#include "link/CodeTables.h"

#include <stdexcept>

namespace tallyra::link {

namespace {

// Offsets of the three thirds: A is the in-map of the ECR bytes 0..127,
// B the in-map of the ECR bytes 128..255 and at once the out-map of the PC
// characters 0..127, C the out-map of the PC characters 128..255.
constexpr int kA = 0;
constexpr int kB = 128;
constexpr int kC = 256;

void Fill(TCodeTable& t, int first, int last, std::uint8_t value) {
  for (int i = first; i <= last; ++i) t[i] = value;
}

// t[base + from .. base + to] = value, value + 1, ...
void Ramp(TCodeTable& t, int base, int from, int to, int value) {
  for (int i = from; i <= to; ++i) t[base + i] = static_cast<std::uint8_t>(value + (i - from));
}

// Identity in A and B, a blank for every character of C.
TCodeTable IdentityWithBlankUpperHalf() {
  TCodeTable t{};
  for (int i = 0; i < 128; ++i) {
    t[kA + i] = static_cast<std::uint8_t>(i);
    t[kB + i] = static_cast<std::uint8_t>(i);
  }
  Fill(t, kC, kC + 127, 0x20);
  return t;
}

// The table of a language whose ECR character set is not described: ASCII
// is kept both ways, lower-case letters go to the ECR as capitals and
// every character of the PC's upper half as a blank.
TCodeTable AsciiCapitalsTable() {
  TCodeTable t = IdentityWithBlankUpperHalf();
  Ramp(t, kB, 0x61, 0x7A, 0x41);
  return t;
}

// Bulgarian; its letters at 0xC0..0xFF are those of code page 1251.
TCodeTable BulgarianTable() {
  TCodeTable t = IdentityWithBlankUpperHalf();
  t[kA + 0x26] = 0xB9;
  Ramp(t, kA, 0x60, 0x7A, 0xC0);
  t[kA + 0x7B] = 0xDC;
  Ramp(t, kA, 0x7C, 0x7D, 0xDE);
  t[kA + 0x7E] = 0xDB;
  t[kA + 0x7F] = 0xDD;

  t[kB + 0x60] = 0x20;
  Ramp(t, kB, 0x61, 0x7F, 0x41);

  const int c = kC - 0x80;  // C indexed by the PC character
  t[c + 0xB9] = 0x26;
  Ramp(t, c, 0xC0, 0xDA, 0x60);
  Ramp(t, c, 0xE0, 0xFA, 0x60);
  t[c + 0xDB] = t[c + 0xFB] = 0x7E;
  t[c + 0xDC] = t[c + 0xFC] = 0x7B;
  t[c + 0xDD] = t[c + 0xFD] = 0x7F;
  Ramp(t, c, 0xDE, 0xDF, 0x7C);
  Ramp(t, c, 0xFE, 0xFF, 0x7C);
  return t;
}

// Polish; its letters are those of code page 1250.
TCodeTable PolishTable() {
  TCodeTable t = IdentityWithBlankUpperHalf();
  struct Letter {
    std::uint8_t ecr, upper, lower;
  };
  // The ECR code of each national letter and its two PC forms.
  constexpr Letter kLetters[] = {
      {0x24, 0xA5, 0xB9}, {0x27, 0xAF, 0xBF}, {0x28, 0xCA, 0xEA}, {0x29, 0xA3, 0xB3},
      {0x5B, 0xC6, 0xE6}, {0x5C, 0xD1, 0xF1}, {0x5D, 0xD3, 0xF3}, {0x5E, 0x8C, 0x9C},
      {0x5F, 0x8F, 0x9F},
  };
  const int c = kC - 0x80;
  for (const Letter& l : kLetters) {
    t[kA + l.ecr] = l.upper;
    t[c + l.upper] = l.ecr;
    t[c + l.lower] = l.ecr;
  }
  t[kA + 0x26] = 0xA5;
  Fill(t, kA + 0x60, kA + 0x7F, 0x20);

  for (int pc : {0x24, 0x27, 0x28, 0x29, 0x60}) t[kB + pc] = 0x20;
  Ramp(t, kB, 0x61, 0x7F, 0x41);
  return t;
}

struct Entry {
  std::string language;
  TCodeTable table;
};

const std::array<Entry, kCodeTableCount>& Tables() {
  static const std::array<Entry, kCodeTableCount> tables = {{
      {"Bulgarian", BulgarianTable()},
      {"Lithuanian", AsciiCapitalsTable()},
      {"Polish", PolishTable()},
      {"Macedonian", AsciiCapitalsTable()},
      {"Serbian (Cyrillic)", AsciiCapitalsTable()},
      {"Serbian (Latin)", AsciiCapitalsTable()},
      {"Estonian", AsciiCapitalsTable()},
      {"Swedish", AsciiCapitalsTable()},
      {"Mongolian", AsciiCapitalsTable()},
      {"Czech", AsciiCapitalsTable()},
      {"Slovak", AsciiCapitalsTable()},
      {"Romanian", AsciiCapitalsTable()},
      {"Greek", AsciiCapitalsTable()},
      {"Turkey", AsciiCapitalsTable()},
      {"Latvia", AsciiCapitalsTable()},
      {"Ukrainian", AsciiCapitalsTable()},
      {"Hungarian", AsciiCapitalsTable()},
      {"Albania", AsciiCapitalsTable()},
      {"England (United Kingdom)", AsciiCapitalsTable()},
  }};
  return tables;
}

const Entry& EntryByNumber(int number) {
  if (number < 1 || number > kCodeTableCount)
    throw std::out_of_range("Code table number " + std::to_string(number) + " out of range 1.." +
                            std::to_string(kCodeTableCount));
  return Tables()[number - 1];
}

}  // namespace

const TCodeTable& CodeTableByNumber(int number) { return EntryByNumber(number).table; }

const std::string& CodeTableLanguage(int number) { return EntryByNumber(number).language; }

std::string TranslateIn(const TCodeTable& table, const std::string& text) {
  std::string result(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    result[i] = static_cast<char>(table[static_cast<std::uint8_t>(text[i])]);
  return result;
}

std::string TranslateOut(const TCodeTable& table, const std::string& text) {
  std::string result(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    result[i] = static_cast<char>(table[static_cast<std::uint8_t>(text[i]) + 128]);
  return result;
}

}  // namespace tallyra::link
