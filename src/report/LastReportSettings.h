// The report asked for last, kept in the settings file (section
// "LastReport") so that the report dialog of the next read, in this run or
// a later one, opens with it: the kind, the Z-report numbers, the dates,
// the month and the short flag.
//
//   [LastReport]
//   Kind=Dates          ZReports, Dates or Month
//   Short=1             0 or 1
//   FromReport=12       the number edits' texts (digits only)
//   ToReport=40
//   FromDate=05.03.2009 dd.mm.yyyy
//   ToDate=17.04.2009
//   Month=03.2009       the month edit's text, blanks for empty positions
//
// The file is edited by hand too: a value that the dialog could not have
// held is left out (the dialog's start value is used for it).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "report/ReportParameters.h"

namespace tallyra::report {

/// The report kept in the settings file `path`, every input not kept (or
/// not valid) as at the dialog's start with `today`; nullopt when no
/// report is kept (no file, no section, an unknown kind).
std::optional<TReportParameters> LoadLastReport(const std::string& path, std::chrono::year_month_day today);

/// Keeps `parameters` in `path`, creating file and section when missing
/// and keeping every other line. False (errno set) when the file cannot be
/// written; what was written before stays.
bool SaveLastReport(const std::string& path, const TReportParameters& parameters);

}  // namespace tallyra::report
