// The parameters of a fiscal-memory report request and the command text
// that asks the ECR for that report: by a range of Z-report numbers, by a
// range of dates or for one month, each full or short. The report dialog
// and the command-line program both fill a TReportParameters, check it with
// CheckReportInput (showing the message and focusing the input it names)
// and, once the ECR server has accepted them as its client, build the text
// with BuildReportCommand.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tallyra::report {

/// The three kinds of report, as chosen by the dialog's radio buttons.
enum class TReportKind { ByZReports, ByDates, ByMonth };

/// The section of "Strings.ini" that holds the report dialog's texts.
inline constexpr const char* kReportFormSection = "fmTypeReport";

/// The dialog's message texts, with their built-in defaults. Each member is
/// named after its key in the "fmTypeReport" section.
struct TReportMessages {
  std::string NotCorrectIntervalReports = "The interval of report is not correct";
  std::string NotCorrectIntervalDate = "The interval of date is not correct";
  std::string NoReportInTheInterval = "There are no reports in the specified interval!";
  std::string NotCorrectMonth = "The month of report is not correct!";
  std::string NotCorrectRptNum = "Not correct report number!";
  std::string NoResponseFromECR = "No response from the ECR!";
  std::string EcrStillSending =
      "The ECR is still sending (a report whose read was cancelled?) and does not answer. Wait until it has "
      "finished, then try again.";

  /// The member stored under `key`, or nullptr for a key that is not a message.
  std::string* Find(std::string_view key);
  const std::string* Find(std::string_view key) const;
};

/// What the user entered. Every input keeps its value when another kind is
/// chosen; only the inputs of `Kind` are read.
struct TReportParameters {
  TReportKind Kind = TReportKind::ByZReports;
  /// The short form of the report (check box "chShortRpt").
  bool Short = false;
  /// Texts of the Z-report number edits "eFromRpt" and "eToReport".
  std::string FromReport;
  std::string ToReport;
  /// The dates of the pickers "dtpFrom" and "dtpToDate".
  std::chrono::year_month_day FromDate{std::chrono::year{2000}, std::chrono::January,
                                       std::chrono::day{1}};
  std::chrono::year_month_day ToDate = FromDate;
  /// The text of the month edit "eByMonth": "MM.YYYY", an empty digit
  /// position being a blank (nothing typed: "  .    ").
  std::string MonthText = "  .    ";

  /// The dialog's state when it opens: by Z reports, full, empty number
  /// edits, both dates `today`, month edit empty.
  static TReportParameters AtStart(std::chrono::year_month_day today);
};

/// The input that a failed check names; the dialog puts the focus there.
enum class TReportInput { FromReport, ToReport, FromDate, ByMonth };

struct TReportInputError {
  std::string Key;   ///< the message's key, e.g. "NotCorrectRptNum"
  std::string Text;  ///< the message's text from TReportMessages
  TReportInput Focus;
};

/// Checks the inputs of the chosen kind, in this order, and returns the
/// first failure:
/// - by Z reports: first number not a positive 32-bit decimal integer:
///   NotCorrectRptNum (FromReport); the same for the last (ToReport); first
///   greater than last: NotCorrectIntervalReports (FromReport);
/// - by dates: a date that is not a valid calendar date of the years
///   1..9999, or the first date later than the second:
///   NotCorrectIntervalDate (FromDate);
/// - by month: nothing typed, or the first two characters not a month
///   1..12: NotCorrectMonth (ByMonth). The year is not checked here.
std::optional<TReportInputError> CheckReportInput(const TReportParameters& parameters,
                                                  const TReportMessages& messages = {});

/// The report command text for the chosen kind and form, eleven fields
/// each ended by ";", e.g. "16;1;0;12;40;0;0;0;0;0;0;". Throws
/// support::EConvertError when a number, the month or the year of the
/// month edit is not a valid integer (for example a year left empty).
std::string BuildReportCommand(const TReportParameters& parameters);

/// The key filter of the Z-report number edits: digits and Backspace (8).
bool IsReportNumberKey(char key);

/// Which inputs are enabled for a kind (the others keep their values).
struct TReportInputsEnabled {
  bool Month = false;    ///< "eByMonth"
  bool Dates = false;    ///< "dtpFrom", "dtpToDate"
  bool Numbers = false;  ///< "eFromRpt", "eToReport"
};
TReportInputsEnabled InputsEnabledFor(TReportKind kind);

}  // namespace tallyra::report
