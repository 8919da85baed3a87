// "Strings.ini": the texts a translator can replace without rebuilding the
// program, read from the program's own folder (or, for an installed copy,
// the user's config folder or the installed data folder) whatever the
// current directory. A missing file, section or key gives the built-in text; a
// key present with an empty value gives the empty text. The program never
// writes the file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "support/IniFile.h"

namespace tallyra::i18n {

/// The name of the strings file.
inline constexpr const char* kStringsFileName = "Strings.ini";
/// The main window's section; it also holds the port message texts.
inline constexpr const char* kMainSection = "fmMain";

/// The "Strings.ini" in use: beside the program for a copy in a writable
/// folder; for an installed copy the user's own (config folder) when
/// there is one, else the installed one.
std::string StringsFilePath();

class TStringsFile final {
 public:
  /// Reads `fileName`, by default the one beside the program.
  explicit TStringsFile(std::string fileName = StringsFilePath());

  const std::string& FileName() const { return ini_.FileName(); }

  /// The text of `key` in `section`, or `builtIn` when there is none. A
  /// value in a pair of double or single quotes is taken without them, so
  /// a text can begin or end with a blank (FILE_EXSIST = " already ...").
  std::string Text(const std::string& section, const std::string& key,
                   const std::string& builtIn) const;

 private:
  support::TIniFile ini_;
};

/// One entry of the port message table as the program uses it after
/// start-up: its number in the table and its text, with the placeholder
/// that the program adds in front of or after the translated value.
struct TPortMessageText {
  int Index;
  std::string Text;
};

/// The twelve translated entries of the port message table (all but
/// "Not enough bytes !", number 6), from section "fmMain". Entries 1, 4
/// get " %s" and entry 2 " %d" after the value, entry 7 " %d!", entries 3
/// and 5 "%s " in front. A "%" inside a translated value is no
/// placeholder: the table substitutes only the one added here.
std::vector<TPortMessageText> PortMessageTexts(const TStringsFile& strings);

/// The keys of the report dialog's message texts in its section
/// "fmTypeReport".
inline constexpr std::array<const char*, 7> kReportMessageKeys = {
    "NotCorrectIntervalReports", "NotCorrectIntervalDate", "NoReportInTheInterval", "NotCorrectMonth",
    "NotCorrectRptNum",          "NoResponseFromECR",      "EcrStillSending"};

}  // namespace tallyra::i18n
