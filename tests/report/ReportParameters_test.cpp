/*
 * Tests how report parameters are checked and turned into the ECR's report command.
 * CheckReportInput reads only the inputs of the chosen kind and returns the first failure as a
 * message key, its text and the input to focus, or nothing when the input passes.
 * BuildReportCommand does no checking of its own: it formats the parameters into eleven ";"-ended
 * fields and throws EConvertError on text that is no integer or on a date that does not exist. The
 * helpers below fill the fields of one kind and leave the others at their defaults, which is how
 * the tests show that the other kinds' inputs are ignored.
 */
#include "report/ReportParameters.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "link/FieldString.h"
#include "support/EConvertError.h"

namespace tallyra::report {
namespace {

using namespace std::chrono;

// The numbers stay text as typed, so blanks, signs, letters and values out of range reach the code
// under test unchanged.
TReportParameters ByNumbers(const char* from, const char* to, bool isShort = false) {
  TReportParameters p;
  p.Kind = TReportKind::ByZReports;
  p.FromReport = from;
  p.ToReport = to;
  p.Short = isShort;
  return p;
}

// year_month_day can hold days that do not exist, such as the 30th of February, and the cases use
// that.
TReportParameters ByDates(year_month_day from, year_month_day to, bool isShort = false) {
  TReportParameters p;
  p.Kind = TReportKind::ByDates;
  p.FromDate = from;
  p.ToDate = to;
  p.Short = isShort;
  return p;
}

// MonthText is the masked "MM.YYYY" text, with blanks where nothing was typed, as the start state
// "  .    " shows.
TReportParameters ByMonth(const char* text, bool isShort = false) {
  TReportParameters p;
  p.Kind = TReportKind::ByMonth;
  p.MonthText = text;
  p.Short = isShort;
  return p;
}

// When key is nullptr the case must pass, and focus and text are not read.
struct CheckCase {
  const char* name;
  TReportParameters parameters;
  const char* key;  // nullptr: the input passes
  TReportInput focus;
  const char* text;
};

// Worked limits: "2147483648" is one above the largest int and fails, while "2147483647" passes; "
// 3.2009" passes but "3 .2009" fails, so a blank may only lead the month. When both numbers are
// bad, only the first failure is reported, with focus on FromReport.
TEST(CheckReportInput, ReportsTheFirstFailureWithItsMessageAndFocus) {
  const CheckCase cases[] = {
      {"first zero", ByNumbers("0", "5"), "NotCorrectRptNum", TReportInput::FromReport,
       "Not correct report number!"},
      {"first empty", ByNumbers("", "5"), "NotCorrectRptNum", TReportInput::FromReport,
       "Not correct report number!"},
      {"first too large", ByNumbers("2147483648", "5"), "NotCorrectRptNum",
       TReportInput::FromReport, "Not correct report number!"},
      {"first negative", ByNumbers("-3", "5"), "NotCorrectRptNum", TReportInput::FromReport,
       "Not correct report number!"},
      {"first letters", ByNumbers("1a", "5"), "NotCorrectRptNum", TReportInput::FromReport,
       "Not correct report number!"},
      {"both bad names the first", ByNumbers("", ""), "NotCorrectRptNum",
       TReportInput::FromReport, "Not correct report number!"},
      {"last empty", ByNumbers("5", ""), "NotCorrectRptNum", TReportInput::ToReport,
       "Not correct report number!"},
      {"last zero", ByNumbers("5", "00"), "NotCorrectRptNum", TReportInput::ToReport,
       "Not correct report number!"},
      {"first above last", ByNumbers("6", "5"), "NotCorrectIntervalReports",
       TReportInput::FromReport, "The interval of report is not correct"},
      {"equal numbers", ByNumbers("5", "5"), nullptr, {}, nullptr},
      {"largest numbers", ByNumbers("1", "2147483647"), nullptr, {}, nullptr},
      {"leading blanks", ByNumbers(" 7", "  9"), nullptr, {}, nullptr},
      {"dates reversed", ByDates(2009y / 4 / 17, 2009y / 3 / 5), "NotCorrectIntervalDate",
       TReportInput::FromDate, "The interval of date is not correct"},
      {"dates one day apart reversed", ByDates(2009y / 3 / 6, 2009y / 3 / 5),
       "NotCorrectIntervalDate", TReportInput::FromDate, "The interval of date is not correct"},
      {"equal dates", ByDates(2009y / 3 / 5, 2009y / 3 / 5), nullptr, {}, nullptr},
      {"impossible date", ByDates(2009y / 2 / 30, 2009y / 3 / 5), "NotCorrectIntervalDate",
       TReportInput::FromDate, "The interval of date is not correct"},
      {"nothing typed", ByMonth("  .    "), "NotCorrectMonth", TReportInput::ByMonth,
       "The month of report is not correct!"},
      {"month 13", ByMonth("13.2009"), "NotCorrectMonth", TReportInput::ByMonth,
       "The month of report is not correct!"},
      {"month 00", ByMonth("00.2009"), "NotCorrectMonth", TReportInput::ByMonth,
       "The month of report is not correct!"},
      {"month blank", ByMonth("  .2009"), "NotCorrectMonth", TReportInput::ByMonth,
       "The month of report is not correct!"},
      {"month with trailing blank", ByMonth("3 .2009"), "NotCorrectMonth", TReportInput::ByMonth,
       "The month of report is not correct!"},
      {"month signed", ByMonth("-1.2009"), "NotCorrectMonth", TReportInput::ByMonth,
       "The month of report is not correct!"},
      {"empty month text", ByMonth(""), "NotCorrectMonth", TReportInput::ByMonth,
       "The month of report is not correct!"},
      {"month blank then 3", ByMonth(" 3.2009"), nullptr, {}, nullptr},
      {"month 12", ByMonth("12.2009"), nullptr, {}, nullptr},
      {"year not checked", ByMonth("01.    "), nullptr, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = CheckReportInput(c.parameters);
    if (c.key == nullptr) {
      // The streamed message is evaluated only when the expectation fails, that is, only when
      // error holds a value, so error-> is never applied to an empty optional.
      EXPECT_FALSE(error.has_value()) << error->Key;
      continue;
    }
    // ASSERT ends the whole test here, skipping the remaining cases, so that error-> below is not
    // applied to an empty optional.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Key, c.key);
    EXPECT_EQ(error->Text, c.text);
    EXPECT_EQ(error->Focus, c.focus);
  }
}

// The reversed dates and month 99 would each fail under their own kinds, but with ByZReports they
// are neither checked nor written into the command.
TEST(CheckReportInput, ReadsOnlyTheInputsOfTheChosenKind) {
  TReportParameters p = ByNumbers("1", "2");
  p.FromDate = 2010y / 1 / 2;
  p.ToDate = 2010y / 1 / 1;
  p.MonthText = "99.2009";
  EXPECT_FALSE(CheckReportInput(p));
  EXPECT_EQ(BuildReportCommand(p), "16;1;0;1;2;0;0;0;0;0;0;");

  // FromReport is emptied to show that the month kind no longer reads the number inputs.
  p.Kind = TReportKind::ByMonth;
  p.FromReport = "";
  p.MonthText = "03.2009";
  EXPECT_FALSE(CheckReportInput(p));
  EXPECT_EQ(BuildReportCommand(p), "16;1;4;0;0;0;03;09;0;0;0;");
}

// Find returns a writable pointer into the table, so a caller can replace a text by its key, and
// the check takes its text from the table it is given.
TEST(CheckReportInput, UsesTheGivenMessageTexts) {
  TReportMessages messages;
  *messages.Find("NotCorrectRptNum") = "Falsche Nummer";
  const auto error = CheckReportInput(ByNumbers("", "1"), messages);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text, "Falsche Nummer");
}

// Keys that are not messages, including the empty key, give nullptr rather than a text.
TEST(TReportMessages, FindsEveryMessageByItsKey) {
  TReportMessages messages;
  const std::pair<const char*, const char*> keys[] = {
      {"NotCorrectIntervalReports", "The interval of report is not correct"},
      {"NotCorrectIntervalDate", "The interval of date is not correct"},
      {"NoReportInTheInterval", "There are no reports in the specified interval!"},
      {"NotCorrectMonth", "The month of report is not correct!"},
      {"NotCorrectRptNum", "Not correct report number!"},
      {"NoResponseFromECR", "No response from the ECR!"},
  };
  for (const auto& [key, text] : keys) {
    ASSERT_NE(messages.Find(key), nullptr) << key;
    EXPECT_EQ(*messages.Find(key), text);
  }
  EXPECT_EQ(messages.Find("lblFromDate"), nullptr);
  EXPECT_EQ(messages.Find(""), nullptr);
}

struct CommandCase {
  const char* name;
  TReportParameters parameters;
  const char* command;
};

// As the expected strings show, leading zeros and blanks in numbers are dropped ("007" gives 7).
// Dates are written as two-digit day, month and year, so a year ending in 99 is written 99 and the
// next year 00. The month kind writes its month and year in fields seven and eight and 0 in the
// date fields.
TEST(BuildReportCommand, WritesTheSixCommands) {
  const CommandCase cases[] = {
      {"Z full", ByNumbers("12", "40"), "16;1;0;12;40;0;0;0;0;0;0;"},
      {"Z short", ByNumbers("12", "40", true), "16;1;1;12;40;0;0;0;0;0;0;"},
      {"Z leading zeros dropped", ByNumbers("007", " 0010"), "16;1;0;7;10;0;0;0;0;0;0;"},
      {"Z largest", ByNumbers("1", "2147483647"), "16;1;0;1;2147483647;0;0;0;0;0;0;"},
      {"dates full", ByDates(2009y / 3 / 5, 2009y / 4 / 17), "16;1;2;0;0;05;03;09;17;04;09;"},
      {"dates short", ByDates(2009y / 3 / 5, 2009y / 4 / 17, true),
       "16;1;3;0;0;05;03;09;17;04;09;"},
      {"dates across centuries", ByDates(1999y / 12 / 31, 2000y / 1 / 1),
       "16;1;2;0;0;31;12;99;01;01;00;"},
      {"month full", ByMonth("03.2009"), "16;1;4;0;0;0;03;09;0;0;0;"},
      {"month short", ByMonth("03.2009", true), "16;1;5;0;0;0;03;09;0;0;0;"},
      {"month blank then 3", ByMonth(" 3.2009"), "16;1;4;0;0;0;03;09;0;0;0;"},
      {"year blank then 9", ByMonth("11.20 9"), "16;1;4;0;0;0;11;09;0;0;0;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string command = BuildReportCommand(c.parameters);
    EXPECT_EQ(command, c.command);
    // Eleven fields, the first two always 16 and 1, nothing after the last ";".
    EXPECT_EQ(std::count(command.begin(), command.end(), ';'), 11);
    EXPECT_EQ(command.back(), ';');
    EXPECT_EQ(link::GetField(command, 1, ';'), "16");
    EXPECT_EQ(link::GetField(command, 2, ';'), "1");
  }
}

// p is a copy, so setting Short does not change the array. Walking the kinds in order, full before
// short, gives the type codes 0 to 5: numbers 0 and 1, dates 2 and 3, month 4 and 5.
TEST(BuildReportCommand, ReportTypeIsEvenForFullOddForShort) {
  const TReportParameters kinds[] = {ByNumbers("1", "2"), ByDates(2020y / 1 / 1, 2020y / 1 / 2),
                                     ByMonth("01.2020")};
  int expected = 0;
  for (TReportParameters p : kinds) {
    for (bool isShort : {false, true}) {
      p.Short = isShort;
      EXPECT_EQ(link::GetField(BuildReportCommand(p), 3, ';'), std::to_string(expected++));
    }
  }
}

// These texts are rejected when they are parsed, so a caller must run CheckReportInput first. A
// month year left blank passes the check, yet it throws here.
TEST(BuildReportCommand, FailsOnTextsThatAreNoIntegers) {
  const TReportParameters cases[] = {
      ByMonth("03.    "),  // year left empty
      ByMonth("03.20  "),  // year half typed
      ByMonth("03.20-9"),  // no sign in a digit position
      ByMonth("  .2009"),
      ByMonth("03"),       // text too short for a year
      ByNumbers("x", "1"),
      ByNumbers("1", ""),
      ByNumbers("1", "99999999999"),
  };
  for (const auto& p : cases) {
    EXPECT_THROW(BuildReportCommand(p), support::EConvertError)
        << p.MonthText << '|' << p.FromReport << '|' << p.ToReport;
  }
}

// The year in this case is not a leap year, so its 29th of February does not exist and conversion
// throws instead of writing a command.
TEST(BuildReportCommand, FailsOnImpossibleDates) {
  EXPECT_THROW(BuildReportCommand(ByDates(2009y / 1 / 1, 2009y / 2 / 29)), support::EConvertError);
}

// Today is passed in rather than read from the clock, so the start state can be checked against a
// fixed value.
TEST(ReportParameters, StartStateIsFullByZReportsWithTodaysDates) {
  const auto today = 2024y / 2 / 29;
  const TReportParameters p = TReportParameters::AtStart(today);
  EXPECT_EQ(p.Kind, TReportKind::ByZReports);
  EXPECT_FALSE(p.Short);
  EXPECT_EQ(p.FromReport, "");
  EXPECT_EQ(p.ToReport, "");
  EXPECT_EQ(p.FromDate, today);
  EXPECT_EQ(p.ToDate, today);
  EXPECT_EQ(p.MonthText, "  .    ");
}

// Every char value is tried; 8 is the ASCII backspace.
TEST(IsReportNumberKey, AcceptsDigitsAndBackspaceOnly) {
  for (int c = 0; c < 256; ++c) {
    const char key = static_cast<char>(c);
    const bool expected = (c >= '0' && c <= '9') || c == 8;
    EXPECT_EQ(IsReportNumberKey(key), expected) << c;
  }
}

// Each kind enables exactly one group of inputs.
TEST(InputsEnabledFor, EnablesOnlyTheInputsOfTheKind) {
  const struct {
    TReportKind kind;
    bool month, dates, numbers;
  } cases[] = {
      {TReportKind::ByMonth, true, false, false},
      {TReportKind::ByDates, false, true, false},
      {TReportKind::ByZReports, false, false, true},
  };
  for (const auto& c : cases) {
    const TReportInputsEnabled enabled = InputsEnabledFor(c.kind);
    EXPECT_EQ(enabled.Month, c.month);
    EXPECT_EQ(enabled.Dates, c.dates);
    EXPECT_EQ(enabled.Numbers, c.numbers);
  }
}

}  // namespace
}  // namespace tallyra::report
