/*
 * Checks the helpers for separator-delimited strings: GetField reads the text before the nth
 * separator, TakeField cuts a field out, InsertField puts one in within a capacity, and the
 * decimal-point helpers place or drop a point. Fields count from 1, and the strings are held to
 * 255 characters.
 */
#include "link/FieldString.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyra::link {
namespace {

struct GetCase {
  const char* s;
  int n;
  const char* field;
};

TEST(GetField, ReadsTheTextBeforeTheNthSeparator) {
  // Text after the last separator is no field, so "A;B;C" has two; numbers of 0 or below read
  // nothing.
  const GetCase cases[] = {
      {"16;1;0;", 1, "16"}, {"16;1;0;", 2, "1"},  {"16;1;0;", 3, "0"}, {"16;1;0;", 4, ""},
      {"5;", 1, "5"},       {"A;B;C", 2, "B"},    {"A;B;C", 3, ""},    {"A;;B;", 2, ""},
      {"A;;B;", 3, "B"},    {"", 1, ""},          {"", 255, ""},       {";", 1, ""},
      {"A;B;", 0, ""},      {"A;B;", -1, ""},     {"noseparator", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetField(c.s, c.n, ';'), c.field) << '"' << c.s << "\" field " << c.n;
  }
}

TEST(GetField, UsesTheGivenSeparator) {
  EXPECT_EQ(GetField("A|B;C|", 2, '|'), "B;C");
  EXPECT_EQ(GetField("A|B;C|", 1, ';'), "A|B");
}

TEST(GetField, KeepsEightBitBytes) {
  const std::string s = "\xE8\x9A;\x00\xFF;";
  // The length is given so the zero byte stays inside; zero and bytes above 127 pass through
  // unchanged.
  EXPECT_EQ(GetField(std::string("\xE8\x9A;\0\xFF;", 6), 2, ';'), std::string("\0\xFF", 2));
  EXPECT_EQ(GetField(s, 1, ';'), "\xE8\x9A");
}

TEST(GetField, SeesOnlyTheFirst255Characters) {
  // The separator at position 256 lies outside the field string.
  const std::string s = std::string(255, 'a') + ";";
  EXPECT_EQ(GetField(s, 1, ';'), "");
  const std::string t = std::string(254, 'a') + ";";
  // With 254 characters before it the separator sits inside the window and the field returns.
  EXPECT_EQ(GetField(t, 1, ';'), std::string(254, 'a'));
}

struct TakeCase {
  const char* s;
  int n;
  const char* field;
  const char* rest;
};

TEST(TakeField, RemovesTheFieldAndItsSeparator) {
  // Out-of-range numbers give an empty field and leave the string as it was.
  const TakeCase cases[] = {
      {"A;B;C;", 1, "A", "B;C;"},  {"A;B;C;", 2, "B", "A;C;"}, {"A;B;C;", 3, "C", "A;B;"},
      {"A;B;C;", 4, "", "A;B;C;"}, {"A;B;C", 3, "", "A;B;C"},  {"A;;B;", 2, "", "A;B;"},
      {"", 1, "", ""},             {"A;B;", 0, "", "A;B;"},    {"A;B;", -3, "", "A;B;"},
      {";", 1, "", ""},
  };
  for (const auto& c : cases) {
    std::string s = c.s;
    EXPECT_EQ(TakeField(s, c.n, ';'), c.field) << '"' << c.s << "\" field " << c.n;
    EXPECT_EQ(s, c.rest) << '"' << c.s << "\" field " << c.n;
  }
}

TEST(TakeField, ThenInsertFieldReplacesAField) {
  std::string s = "16;1;0;7;";
  EXPECT_EQ(TakeField(s, 3, ';'), "0");
  InsertField(s, 255, "2", 3, ';');
  EXPECT_EQ(s, "16;1;2;7;");
}

struct InsertCase {
  const char* s;
  int n;
  const char* value;
  const char* result;
};

TEST(InsertField, PutsTheValueAtItsPlaceOrAppendsIt) {
  // The value and its separator go in front of field n, or are appended past the last field; a
  // string without a closing separator gets the value straight after its tail, so "A;B" at 3 gives
  // "A;BX;".
  const InsertCase cases[] = {
      {"A;B;", 1, "X", "X;A;B;"},
      {"A;B;", 2, "X", "A;X;B;"},
      {"A;B;", 3, "X", "A;B;X;"},
      {"A;B;", 5, "X", "A;B;X;"},
      {"A;B;", 0, "X", "A;B;X;"},
      {"A;B;", -1, "X", "A;B;X;"},
      {"", 1, "X", "X;"},
      {"", 2, "X", "X;"},
      {"", 200, "X", "X;"},
      {"A;B", 3, "X", "A;BX;"},
      {"A;B", 2, "X", "A;X;B"},
      {"A;;B;", 2, "X", "A;X;;B;"},
      {"A;B;", 2, "", "A;;B;"},
      {"", 1, "", ";"},
  };
  for (const auto& c : cases) {
    std::string s = c.s;
    InsertField(s, 255, c.value, c.n, ';');
    EXPECT_EQ(s, c.result) << '"' << c.s << "\" field " << c.n << " value \"" << c.value << '"';
  }
}

TEST(InsertField, KeepsTheFirst255CharactersInside) {
  std::string s = "A;" + std::string(252, 'b') + ";";  // 255 characters
  // In front, the value keeps its full length and the excess is cut from the tail.
  InsertField(s, 255, "XY", 1, ';');
  ASSERT_EQ(s.size(), 255u);
  EXPECT_EQ(s.substr(0, 5), "XY;A;");
  EXPECT_EQ(s.back(), 'b');  // the last three characters are cut away
}

TEST(InsertField, AppendingAtTheBoundKeepsTheClosingSeparator) {
  std::string s = std::string(250, 'a') + ";";
  // When appending, the value is shortened instead, to 251 + 3 + 1 = 255, so the closing separator
  // still ends the string.
  InsertField(s, 255, "0123456789", 9, ';');
  ASSERT_EQ(s.size(), 255u);
  EXPECT_EQ(s, std::string(250, 'a') + ";012;");
  EXPECT_EQ(GetField(s, 2, ';'), "012");
}

TEST(InsertField, CutsToTheCapacity) {
  std::string s = "A;B;";
  // Capacity 5 cuts "A;X;B;" to five characters; above 255 the cut is still 255, and a negative
  // capacity leaves nothing.
  InsertField(s, 5, "X", 2, ';');
  EXPECT_EQ(s, "A;X;B");
  s = "A;B;";
  InsertField(s, 1000, std::string(300, 'v'), 1, ';');
  EXPECT_EQ(s.size(), 255u);
  s = "A;";
  InsertField(s, -1, "X", 1, ';');
  EXPECT_EQ(s, "");
}

TEST(InsertField, UsesTheGivenSeparator) {
  std::string s = "A|B|";
  InsertField(s, 255, "X", 2, '|');
  EXPECT_EQ(s, "A|X|B|");
  s = "A|B";
  InsertField(s, 255, "X", 5, '|');
  EXPECT_EQ(s, "A|BX|");
}

struct DecimalCase {
  const char* s;
  int digits;
  const char* result;
};

TEST(InsertDecimalPoint, LeavesTheGivenDigitsAfterThePoint) {
  // The point goes before the last given digits, with no leading zero for short input; a point
  // already there is kept, a sign counts as a character, and 0 or fewer digits put it at the end.
  const DecimalCase cases[] = {
      {"12345", 2, "123.45"}, {"5", 2, ".5"},  {"", 2, "."},     {"1.5", 2, "1.5"},
      {"12", 2, ".12"},       {"123", 0, "123."}, {"123", 1, "12.3"}, {"-1234", 2, "-12.34"},
      {"123", -2, "123."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertDecimalPoint(c.s, c.digits), c.result) << '"' << c.s << "\" " << c.digits;
  }
}

TEST(InsertDecimalPoint, CutsTo255Characters) {
  const std::string digits(255, '7');
  // 255 digits plus the point make 256, so one digit is dropped from the end.
  const std::string result = InsertDecimalPoint(digits, 2);
  ASSERT_EQ(result.size(), 255u);
  EXPECT_EQ(result.substr(250), "777.7");
}

TEST(RemoveDecimalPoint, DeletesOnlyTheFirstPoint) {
  const std::pair<const char*, const char*> cases[] = {
      {"123.45", "12345"}, {"1.2.3", "12.3"}, {"12345", "12345"}, {"", ""}, {".", ""}, {"5.", "5"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RemoveDecimalPoint(in), out) << '"' << in << '"';
}

TEST(DecimalPoint, RemovingUndoesInserting) {
  for (const char* s : {"0", "99", "100", "123456789"}) {
    // Point-free digit strings come back whole, "0" passing through ".0".
    EXPECT_EQ(RemoveDecimalPoint(InsertDecimalPoint(s, 2)), s);
  }
}

}  // namespace
}  // namespace tallyra::link
