// The report asked for last, kept in the settings file: what is saved
// comes back, the other sections stay, and values the dialog could not
// have held (a hand-edited file) give the dialog's start values.
#include "report/LastReportSettings.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"

namespace tallyra::report {
namespace {

using std::chrono::year;
using std::chrono::year_month_day;
using testing::TempDir;

// Fixed "today": LoadLastReport gives it in place of a date it cannot read.
const year_month_day kToday{year{2026}, std::chrono::December, std::chrono::day{13}};

year_month_day Date(int y, unsigned m, unsigned d) {
  return {year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

TEST(LastReportSettings, NothingKeptGivesNothing) {
  TempDir dir;
  // No file at all gives nullopt.
  EXPECT_EQ(LoadLastReport(dir.File("tallyra.ini"), kToday), std::nullopt);
  dir.Write("tallyra.ini", "[Settings]\nCOM=COM2\n[LastReport]\nKind=Weekly\n");
  // A LastReport section holding only Kind also gives nullopt.
  EXPECT_EQ(LoadLastReport(dir.File("tallyra.ini"), kToday), std::nullopt);
}

TEST(LastReportSettings, WhatIsSavedComesBackBesideTheOtherSettings) {
  TempDir dir;
  const std::string path = dir.Write("tallyra.ini", "[Settings]\nCOM=COM2\nSpeed=9600\n");
  const struct {
    TReportKind kind;
    bool shortForm;
    const char* month;
    const char* kindName;
  } cases[] = {
      {TReportKind::ByZReports, false, "  .    ", "ZReports"},
      {TReportKind::ByDates, true, "03.2009", "Dates"},
      {TReportKind::ByMonth, true, " 3.2009", "Month"},  // a leading blank is month 3
      {TReportKind::ByMonth, false, "11.    ", "Month"},
  };
  // Every case saves over the same file, so each save has to replace the LastReport section that
  // the case before left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kindName);
    TReportParameters saved;
    saved.Kind = c.kind;
    saved.Short = c.shortForm;
    saved.FromReport = "12";
    saved.ToReport = "40";
    saved.FromDate = Date(2009, 3, 5);
    saved.ToDate = Date(2009, 4, 17);
    saved.MonthText = c.month;
    ASSERT_TRUE(SaveLastReport(path, saved));
    const std::optional<TReportParameters> loaded = LoadLastReport(path, kToday);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Kind, c.kind);
    EXPECT_EQ(loaded->Short, c.shortForm);
    EXPECT_EQ(loaded->FromReport, "12");
    EXPECT_EQ(loaded->ToReport, "40");
    EXPECT_EQ(loaded->FromDate, Date(2009, 3, 5));
    EXPECT_EQ(loaded->ToDate, Date(2009, 4, 17));
    EXPECT_EQ(loaded->MonthText, c.month);
    const std::string text = TempDir::Read(path);
    // rfind at position 0 checks that the file still begins with the Settings section exactly as
    // written.
    EXPECT_EQ(text.rfind("[Settings]\nCOM=COM2\nSpeed=9600\n", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("Kind=") + c.kindName), std::string::npos) << text;
    // Dates are saved day first, as dd.mm.yyyy.
    EXPECT_NE(text.find("FromDate=05.03.2009"), std::string::npos) << text;
    // Nothing typed in the month: an empty value, no blanks.
    if (std::string(c.month) == "  .    ") {
      const std::size_t month = text.find("Month=");
      ASSERT_NE(month, std::string::npos) << text;
      // "Month=" is 6 characters long, so month + 6 is the character right after it.
      EXPECT_TRUE(text[month + 6] == '\n' || text[month + 6] == '\r') << text;
    }
  }
}

TEST(LastReportSettings, ValuesTheDialogCouldNotHoldGiveItsStartValues) {
  TempDir dir;
  // Each value is one the dialog could not hold: a negative report number, eleven digits, 31
  // February, a date in year-first form, and month 13 with a letter in its year.
  const std::string path = dir.Write("tallyra.ini",
                                     "[LastReport]\nKind=Dates\nShort=yes\nFromReport=-5\nToReport=12345678901\n"
                                     "FromDate=31.02.2026\nToDate=2009-04-17\nMonth=13.20x9\n");
  const std::optional<TReportParameters> loaded = LoadLastReport(path, kToday);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Kind, TReportKind::ByDates);
  // "yes" is not read as true.
  EXPECT_FALSE(loaded->Short);
  EXPECT_EQ(loaded->FromReport, "");
  EXPECT_EQ(loaded->ToReport, "");
  EXPECT_EQ(loaded->FromDate, kToday);  // 31 February does not exist
  EXPECT_EQ(loaded->ToDate, kToday);
  EXPECT_EQ(loaded->MonthText, "  .    ");
}

TEST(LastReportSettings, AFileThatCannotBeWrittenSaysSo) {
  TempDir dir;
  // A path inside a folder that does not exist makes the save return false.
  EXPECT_FALSE(SaveLastReport(dir.File("no-such-folder/tallyra.ini"), TReportParameters{}));
}

}  // namespace
}  // namespace tallyra::report
