/*
 * Checks the report dialog's inputs and turns them into the ECR's report command text.
 * CheckReportInput and BuildReportCommand read the same fields with the same parser, ReadInt. The
 * check returns the first failing input with its message, while the build throws EConvertError
 * through ConvertInt or DateText when a field cannot be converted. The kind and the short flag
 * pick one of six printf formats, which are filled with numbers or two-digit date parts.
 */
#include "report/ReportParameters.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "support/EConvertError.h"

namespace tallyra::report {
namespace {

using std::chrono::year_month_day;

// The six command formats, by kind and form (full, short).
constexpr const char* kZReportsFull = "16;1;0;%d;%d;0;0;0;0;0;0;";
// The third field selects kind and form: 0 and 1 by Z reports, 2 and 3 by dates, 4 and 5 by month,
// the odd value being the short form.
constexpr const char* kZReportsShort = "16;1;1;%d;%d;0;0;0;0;0;0;";
constexpr const char* kDatesFull = "16;1;2;0;0;%s;%s;%s;%s;%s;%s;";
constexpr const char* kDatesShort = "16;1;3;0;0;%s;%s;%s;%s;%s;%s;";
constexpr const char* kMonthFull = "16;1;4;0;0;0;%s;%s;0;0;0;";
constexpr const char* kMonthShort = "16;1;5;0;0;0;%s;%s;0;0;0;";

// Every control character and the space count as blanks; bytes above 127 do not, because the cast
// to unsigned char keeps them above ' '.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A 32-bit decimal integer: leading blanks, an optional sign (when
// `signAllowed`), at least one digit and nothing after the digits.
std::optional<std::int32_t> ReadInt(std::string_view text, bool signAllowed = true) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (signAllowed && i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Nothing left after the blanks and the sign, as in "" or " -", is not a number.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The running value stays at most 2^31, one past the int32 maximum, so the 64-bit sum cannot
    // overflow and "-2147483648" still fits.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // After the sign, only a positive 2147483648 is too big; its negative is the int32 minimum and
  // is kept.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t ConvertInt(std::string_view text, bool signAllowed = true) {
  if (const auto value = ReadInt(text, signAllowed)) return *value;
  throw support::EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// Characters [from, from + count) of `text`, as far as it reaches.
std::string_view Part(std::string_view text, std::size_t from, std::size_t count) {
  // A start past the end gives an empty view, which ReadInt refuses; substr shortens a count that
  // runs past the end.
  return from < text.size() ? text.substr(from, count) : std::string_view{};
}

bool IsReportDate(const year_month_day& date) {
  return date.ok() && static_cast<int>(date.year()) >= 1 && static_cast<int>(date.year()) <= 9999;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, static_cast<std::size_t>(length));
}

// The date written "dd.mm.yyyy", as the process's short date format does.
std::string DateText(const year_month_day& date) {
  if (!IsReportDate(date)) throw support::EConvertError("Invalid date");
  return Format("%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
}

TReportInputError Failure(const TReportMessages& messages, const char* key, TReportInput focus) {
  // Find is dereferenced without a check; every key passed here is one that Find knows.
  return {key, *messages.Find(key), focus};
}

}  // namespace

std::string* TReportMessages::Find(std::string_view key) {
  // Defers to the const overload so the key list exists once; the const_cast only removes the
  // const that as_const added to this same object.
  return const_cast<std::string*>(std::as_const(*this).Find(key));
}

const std::string* TReportMessages::Find(std::string_view key) const {
  if (key == "NotCorrectIntervalReports") return &NotCorrectIntervalReports;
  if (key == "NotCorrectIntervalDate") return &NotCorrectIntervalDate;
  if (key == "NoReportInTheInterval") return &NoReportInTheInterval;
  if (key == "NotCorrectMonth") return &NotCorrectMonth;
  if (key == "NotCorrectRptNum") return &NotCorrectRptNum;
  if (key == "NoResponseFromECR") return &NoResponseFromECR;
  if (key == "EcrStillSending") return &EcrStillSending;
  return nullptr;
}

TReportParameters TReportParameters::AtStart(year_month_day today) {
  TReportParameters parameters;
  parameters.FromDate = today;
  parameters.ToDate = today;
  return parameters;
}

std::optional<TReportInputError> CheckReportInput(const TReportParameters& parameters,
                                                  const TReportMessages& messages) {
  switch (parameters.Kind) {
    case TReportKind::ByZReports: {
      // Z-report numbers start at 1; the edits take digits only, so a sign
      // can come only from elsewhere (a paste, the command line).
      const std::int32_t first = ReadInt(parameters.FromReport).value_or(0);
      // A missing, negative, zero or non-numeric text reads as 0 or less and fails: "", "-3", "0"
      // and "12a" all fail.
      if (first <= 0) return Failure(messages, "NotCorrectRptNum", TReportInput::FromReport);
      const std::int32_t last = ReadInt(parameters.ToReport).value_or(0);
      if (last <= 0) return Failure(messages, "NotCorrectRptNum", TReportInput::ToReport);
      // Two valid numbers in reverse order, such as 40 to 12, put the focus on the first edit.
      if (first > last)
        return Failure(messages, "NotCorrectIntervalReports", TReportInput::FromReport);
      break;
    }
    case TReportKind::ByDates:
      // The || tests check both dates before they are compared as day counts through sys_days.
      if (!IsReportDate(parameters.FromDate) || !IsReportDate(parameters.ToDate) ||
          std::chrono::sys_days{parameters.FromDate} > std::chrono::sys_days{parameters.ToDate})
        return Failure(messages, "NotCorrectIntervalDate", TReportInput::FromDate);
      break;
    case TReportKind::ByMonth: {
      std::string_view text = parameters.MonthText;
      while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
      while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
      // Only the first two characters are the month, with leading blanks allowed and no sign: " 3"
      // reads 3, while "3 " fails on the trailing blank and "  " fails for lack of a digit.
      const std::optional<std::int32_t> month = ReadInt(Part(parameters.MonthText, 0, 2), false);
      // The trimmed text is just "." when every digit position is blank, as in the untouched edit.
      if (text == "." || !month || *month < 1 || *month > 12)
        return Failure(messages, "NotCorrectMonth", TReportInput::ByMonth);
      break;
    }
  }
  return std::nullopt;
}

std::string BuildReportCommand(const TReportParameters& parameters) {
  const bool isShort = parameters.Short;
  switch (parameters.Kind) {
    case TReportKind::ByZReports:
      // "12" and "40" in the full form give "16;1;0;12;40;0;0;0;0;0;0;"; a text that
      // CheckReportInput would refuse, such as an empty edit, throws here instead.
      return Format(isShort ? kZReportsShort : kZReportsFull, ConvertInt(parameters.FromReport),
                    ConvertInt(parameters.ToReport));
    case TReportKind::ByDates: {
      // DateText throws for a date CheckReportInput would refuse. From 05.03.2009 to 17.04.2009
      // the command carries 05;03;09;17;04;09, so only the year's last two digits reach the ECR.
      const std::string from = DateText(parameters.FromDate);
      const std::string to = DateText(parameters.ToDate);
      // Day, month and the last two digits of the year: characters 1-2, 4-5, 9-10.
      return Format(isShort ? kDatesShort : kDatesFull, from.substr(0, 2).c_str(),
                    from.substr(3, 2).c_str(), from.substr(8, 2).c_str(), to.substr(0, 2).c_str(),
                    to.substr(3, 2).c_str(), to.substr(8, 2).c_str());
    }
    case TReportKind::ByMonth: {
      // "MM.YYYY": the month is characters 1-2, the year's last two digits 6-7.
      const std::string month = Format("%.2d", ConvertInt(Part(parameters.MonthText, 0, 2), false));
      // The year "2009" gives the characters "09", read as 9 and written "09". A year whose last
      // two positions are blank throws, because CheckReportInput does not check the year.
      const std::string year = Format("%.2d", ConvertInt(Part(parameters.MonthText, 5, 2), false));
      return Format(isShort ? kMonthShort : kMonthFull, month.c_str(), year.c_str());
    }
  }
  return {};
}

// '\b' is the Backspace that the edit must still let through.
bool IsReportNumberKey(char key) { return (key >= '0' && key <= '9') || key == '\b'; }

TReportInputsEnabled InputsEnabledFor(TReportKind kind) {
  // The fields follow the struct's order (Month, Dates, Numbers), and each kind sets one of them.
  return {kind == TReportKind::ByMonth, kind == TReportKind::ByDates,
          kind == TReportKind::ByZReports};
}

}  // namespace tallyra::report
