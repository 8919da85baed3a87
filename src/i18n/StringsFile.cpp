/*
 * Reads texts from the strings file with a built-in fallback, recording every lookup, and builds
 * the serial-port message table: each entry's text is read from the main section and then given
 * the printf placeholder its message needs.
 */
#include "i18n/StringsFile.h"

#include <utility>

#include "i18n/StringsLookups.h"
#include "support/FileLocations.h"

namespace tallyra::i18n {

namespace {

enum class Placeholder { None, TextAfter, NumberAfter, NumberAndMarkAfter, TextBefore };

// Index is carried into the result beside the text; Added says which placeholder the text gets and
// on which side.
struct PortEntry {
  int Index;
  const char* Key;
  const char* BuiltIn;
  Placeholder Added;
};

// Entry 6, "Not enough bytes !", has no key and keeps its initial text.
constexpr PortEntry kPortEntries[] = {
    {0, "WAIT_FIRST_BYTES", "Wait for start of communication with ECR", Placeholder::None},
    {1, "UNABLE_OPEN_PORT", "Unable to open  port ", Placeholder::TextAfter},
    {2, "READ_BYTES", "Read bytes", Placeholder::NumberAfter},
    {3, "PORT_TAKEN", "Serial port already taken!", Placeholder::TextBefore},
    {4, "SETUP_PORT", "Unable to configure serial port!", Placeholder::TextAfter},
    {5, "PORT_NOT_OPEN", "Serial port not open!", Placeholder::TextBefore},
    {7, "READ_ERROR", "Read error: ", Placeholder::NumberAndMarkAfter},
    {8, "BUFFER_IS_FULL", "Buffer is full !", Placeholder::None},
    {9, "INVALID_CHECKSUM", "Invalid check sum !", Placeholder::None},
    {10, "THREAD_IS_RUNNING", "Thread is running !", Placeholder::None},
    {11, "INVALID_CHECKSUM_SIZE", "Invalid check sum size !", Placeholder::None},
    {12, "USER_INTERRUPT", "Operation was interupted by user !", Placeholder::None},
};

// The placeholder is added after reading, translated or not: "Read error: " with
// NumberAndMarkAfter becomes "Read error:  %d!", two spaces, since the text already ends in one.
std::string WithPlaceholder(const std::string& value, Placeholder added) {
  switch (added) {
    case Placeholder::TextAfter: return value + " %s";
    case Placeholder::NumberAfter: return value + " %d";
    case Placeholder::NumberAndMarkAfter: return value + " %d!";
    case Placeholder::TextBefore: return "%s " + value;
    case Placeholder::None: break;
  }
  return value;
}

}  // namespace

std::string StringsFilePath() { return support::StringsFileInUse(); }

TStringsFile::TStringsFile(std::string fileName) : ini_(std::move(fileName)) {}

std::string TStringsFile::Text(const std::string& section, const std::string& key,
                               const std::string& builtIn) const {
  // Each lookup is recorded, even one that ends with the built-in text.
  TStringsLookupRecorder::Note(section, key);
  std::string value = ini_.ReadString(section, key, builtIn);
  // Matching quotes around a value from the file are stripped, so "\"Read bytes \"" gives Read
  // bytes with its trailing space; a value equal to the built-in text is never stripped.
  if (value != builtIn && value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::vector<TPortMessageText> PortMessageTexts(const TStringsFile& strings) {
  std::vector<TPortMessageText> texts;
  // Entry 6 has no row, so the result has twelve entries, indices 0 to 12 without 6.
  for (const PortEntry& entry : kPortEntries) {
    texts.push_back({entry.Index, WithPlaceholder(strings.Text(kMainSection, entry.Key, entry.BuiltIn),
                                                  entry.Added)});
  }
  return texts;
}

}  // namespace tallyra::i18n
