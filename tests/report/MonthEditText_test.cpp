#include "report/MonthEditText.h"

#include <gtest/gtest.h>

#include <string>

#include "report/ReportParameters.h"

namespace tallyra::report {
namespace {

// Types `keys` from the start as a user would, key after key: "\b" is
// Backspace, "\x7f" Delete.
TMonthEditText Typed(const std::string& keys) {
  TMonthEditText edit;
  for (char key : keys) {
    if (key == '\b') {
      edit.Backspace({edit.Cursor(), 0});
    } else if (key == '\x7f') {
      edit.Delete({edit.Cursor(), 0});
    } else {
      edit.Type(key, {edit.Cursor(), 0});
    }
  }
  return edit;
}

TEST(MonthEditText, StartsEmpty) {
  const TMonthEditText edit;
  EXPECT_EQ(edit.Text(), "  .    ");
  EXPECT_EQ(edit.DisplayText(), "__.____");
  EXPECT_EQ(edit.Cursor(), 0u);
}

TEST(MonthEditText, TypingFillsThePositionsAndStepsOverTheStop) {
  struct Case {
    const char* keys;
    const char* text;
    const char* shown;
    std::size_t cursor;
  };
  const Case cases[] = {
      {"032009", "03.2009", "03.2009", 7},
      {" 32009", " 3.2009", "_3.2009", 7},   // a blank before the month digit
      {"03.2009", "03.2009", "03.2009", 7},  // the stop typed at the stop
      {"3.2009", "3 .2009", "3_.2009", 7},   // the stop typed early skips the month's rest
      {".2009", "  .2009", "__.2009", 7},
      {"0320091", "03.2009", "03.2009", 7},  // past the end: dropped
      {"0a3-x+", "03.    ", "03.____", 3},   // no letters, signs or other marks
      {"03", "03.    ", "03.____", 3},
      {"0320\b\b", "03.    ", "03.____", 3},
      {"03\b", "0 .    ", "0_.____", 1},    // Backspace steps back over the stop
      {"\b", "  .    ", "__.____", 0},
      {"032009\b\b\b\b\b\b", "  .    ", "__.____", 0},
  };
  for (const Case& c : cases) {
    const TMonthEditText edit = Typed(c.keys);
    EXPECT_EQ(edit.Text(), c.text) << c.keys;
    EXPECT_EQ(edit.DisplayText(), c.shown) << c.keys;
    EXPECT_EQ(edit.Cursor(), c.cursor) << c.keys;
  }
}

TEST(MonthEditText, TypingOverwritesAndSelectionsAreEmptied) {
  TMonthEditText edit = Typed("122009");
  edit.Type('0', {0, 0});
  EXPECT_EQ(edit.Text(), "02.2009");
  EXPECT_EQ(edit.Cursor(), 1u);

  edit.Type('5', {1, 5});  // "2.200" selected: emptied, then 5 typed at 1
  EXPECT_EQ(edit.Text(), "05.   9");
  EXPECT_EQ(edit.Cursor(), 3u);

  EXPECT_FALSE(edit.Type('x', {0, 7}));  // a dropped key keeps the selection's text
  EXPECT_EQ(edit.Text(), "05.   9");

  edit.Backspace({0, 7});
  EXPECT_EQ(edit.Text(), "  .    ");
  EXPECT_EQ(edit.Cursor(), 0u);

  edit = Typed("122009");
  edit.Delete({3, 0});
  EXPECT_EQ(edit.Text(), "12. 009");
  EXPECT_EQ(edit.Cursor(), 3u);
  edit.Delete({2, 0});  // the stop stays
  EXPECT_EQ(edit.Text(), "12. 009");
  edit.Delete({5, 9});  // a selection past the end stops at the end
  EXPECT_EQ(edit.Text(), "12. 0  ");
  edit.Clear();
  EXPECT_EQ(edit.Text(), "  .    ");
}

TEST(MonthEditText, PasteTypesWhatFits) {
  struct Case {
    const char* pasted;
    TTextSelection at;
    const char* text;
  };
  const Case cases[] = {
      {"03.2009", {0, 0}, "03.2009"},
      {"032009", {0, 7}, "03.2009"},
      {"11/2010", {0, 0}, "11.2010"},    // "/" dropped, the rest fills on
      {"2011", {3, 4}, "  .2011"},
      {"abc", {0, 7}, "  .    "},        // the selection goes even if nothing fits
      {"1234567890", {0, 0}, "12.3456"},
  };
  for (const Case& c : cases) {
    TMonthEditText edit;
    edit.Paste(c.pasted, c.at);
    EXPECT_EQ(edit.Text(), c.text) << c.pasted;
  }
}

TEST(MonthEditText, TextsMakeTheRightMonthCommand) {
  // What the typing gives is what the report check and command read.
  TReportParameters p;
  p.Kind = TReportKind::ByMonth;
  p.MonthText = Typed(" 32009").Text();
  EXPECT_FALSE(CheckReportInput(p).has_value());
  EXPECT_EQ(BuildReportCommand(p), "16;1;4;0;0;0;03;09;0;0;0;");
  p.MonthText = Typed("").Text();
  ASSERT_TRUE(CheckReportInput(p).has_value());
  EXPECT_EQ(CheckReportInput(p)->Key, "NotCorrectMonth");
}

}  // namespace
}  // namespace tallyra::report
