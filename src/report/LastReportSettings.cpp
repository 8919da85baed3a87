/*
 * Reads and writes the last report request as keys of one section in a settings file.
 * LoadLastReport starts from the dialog's opening state. It overwrites each input only with a
 * value that passes the same shape check the dialog's edits enforce, so a hand-edited key that
 * fails falls back without notice. An unknown or missing kind makes the whole load fail.
 * SaveLastReport writes the kind under its file name and writes any number or month text the
 * loader would refuse as an empty value.
 */
#include "report/LastReportSettings.h"

#include <cstdio>

#include "support/FileLocations.h"
#include "support/IniFile.h"

namespace tallyra::report {

namespace {

using std::chrono::year_month_day;

constexpr const char* kSection = "LastReport";

// The kinds as the file names them.
constexpr struct {
  TReportKind kind;
  const char* name;
} kKinds[] = {{TReportKind::ByZReports, "ZReports"}, {TReportKind::ByDates, "Dates"}, {TReportKind::ByMonth, "Month"}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What the number edits can hold: digits, at most ten of them.
bool IsNumberText(const std::string& text) {
  // Ten digits at most; an empty text passes, so a missing key loads as an empty edit.
  if (text.size() > 10) return false;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// "MM.YYYY" with a digit or a blank in each position.
bool IsMonthText(const std::string& text) {
  // Position 2 must be the full stop: " 3.2009" and "  .    " pass, "3.2009" (six characters) does
  // not.
  if (text.size() != 7 || text[2] != '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 2 && !IsDigit(text[i]) && text[i] != ' ') return false;
  }
  return true;
}

// A month text with something typed in it; an empty edit is kept as an
// empty value, not as blanks.
bool HasDigit(const std::string& monthText) {
  if (!IsMonthText(monthText)) return false;
  for (const char c : monthText) {
    if (IsDigit(c)) return true;
  }
  return false;
}

std::string DateText(const year_month_day& date) {
  char text[16];
  // Day and month are padded to two digits and the year to four: 5 March 2009 gives "05.03.2009",
  // the form ParseDate reads back.
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  return text;
}

// "dd.mm.yyyy" of a date that exists, years 1 to 9999.
std::optional<year_month_day> ParseDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
  for (const std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!IsDigit(text[i])) return std::nullopt;
  }
  const int day = std::stoi(text.substr(0, 2));
  const int month = std::stoi(text.substr(3, 2));
  const int year = std::stoi(text.substr(6, 4));
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // ok() refuses a day past the month's end, so "29.02.2009" fails; four digits can spell year 0,
  // which the year check refuses.
  if (year < 1 || !date.ok()) return std::nullopt;
  return date;
}

}  // namespace

std::optional<TReportParameters> LoadLastReport(const std::string& path, year_month_day today) {
  const support::TIniFile ini(path);
  auto read = [&ini](const char* key) { return ini.ReadString(kSection, key, std::string()); };
  const std::string kindName = read("Kind");
  // Because the load starts from the opening state, every key that is missing or fails its check
  // keeps the dialog's start value.
  TReportParameters parameters = TReportParameters::AtStart(today);
  bool known = false;
  // The loop runs through all entries without stopping; the names are distinct, so at most one
  // matches.
  for (const auto& kind : kKinds) {
    if (kindName == kind.name) {
      parameters.Kind = kind.kind;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  // Only the exact text "1" turns the short form on; anything else, a missing key included, leaves
  // it off.
  parameters.Short = read("Short") == "1";
  if (const std::string from = read("FromReport"); IsNumberText(from)) parameters.FromReport = from;
  if (const std::string to = read("ToReport"); IsNumberText(to)) parameters.ToReport = to;
  if (const auto from = ParseDate(read("FromDate"))) parameters.FromDate = *from;
  if (const auto to = ParseDate(read("ToDate"))) parameters.ToDate = *to;
  // The file's reader drops the blanks around a value: a month typed as
  // " 3.2009" comes back as "3.2009".
  std::string month = ini.ReadString(kSection, "Month", std::string());
  // A month shorter than seven characters is padded back: blanks go in front until the full stop
  // sits at position 2, then at the end up to seven. "3.2009" gets one leading blank, giving "
  // 3.2009"; "03.209" gets one trailing blank, giving "03.209 "; ".2009" becomes "  .2009".
  if (month.size() < 7 && month.find('.') != std::string::npos) {
    month.insert(0, 2 - std::min<std::size_t>(2, month.find('.')), ' ');
    month.resize(7, ' ');
  }
  // A text that still lacks the month-edit shape is dropped, and the empty month of the start
  // state stays.
  if (IsMonthText(month)) parameters.MonthText = month;
  return parameters;
}

bool SaveLastReport(const std::string& path, const TReportParameters& parameters) {
  if (support::IsInstalledCopy()) support::MakeFolderFor(path);
  support::TIniFile ini(path);
  // A kind with no entry in the table is written as ZReports.
  const char* kind = "ZReports";
  for (const auto& entry : kKinds) {
    if (entry.kind == parameters.Kind) kind = entry.name;
  }
  // The writes are chained with &&, so the first failing write stops the rest and returns false.
  // Number texts that are not digits and a month with no digit are written as empty values, which
  // load back as empty edits.
  return ini.WriteString(kSection, "Kind", kind) && ini.WriteString(kSection, "Short", parameters.Short ? "1" : "0") &&
         ini.WriteString(kSection, "FromReport", IsNumberText(parameters.FromReport) ? parameters.FromReport : "") &&
         ini.WriteString(kSection, "ToReport", IsNumberText(parameters.ToReport) ? parameters.ToReport : "") &&
         ini.WriteString(kSection, "FromDate", DateText(parameters.FromDate)) &&
         ini.WriteString(kSection, "ToDate", DateText(parameters.ToDate)) &&
         ini.WriteString(kSection, "Month", HasDigit(parameters.MonthText) ? parameters.MonthText : "");
}

}  // namespace tallyra::report
