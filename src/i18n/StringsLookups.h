// Which texts the program looks up in "Strings.ini". While a
// TStringsLookupRecorder lives, every lookup of TStringsFile (a section and
// a key) is noted in it, whatever thread makes it. The check of the
// strings files that ship with the program uses it to learn the keys the
// windows read from the windows themselves.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace tallyra::i18n {

/// A section and a key of the strings file.
using TStringsKey = std::pair<std::string, std::string>;

class TStringsLookupRecorder final {
 public:
  /// Starts recording; only one recorder may live at a time
  /// (std::logic_error for a second).
  TStringsLookupRecorder();
  ~TStringsLookupRecorder();
  TStringsLookupRecorder(const TStringsLookupRecorder&) = delete;
  TStringsLookupRecorder& operator=(const TStringsLookupRecorder&) = delete;

  /// Every key looked up so far, each once.
  std::set<TStringsKey> Keys() const;

  /// Notes one lookup in the living recorder, if there is one.
  static void Note(const std::string& section, const std::string& key);

 private:
  mutable std::mutex mutex_;
  std::set<TStringsKey> keys_;
};

}  // namespace tallyra::i18n
