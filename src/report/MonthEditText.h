// The editing rules of the report dialog's month edit, a masked edit of
// the form "##.####": two digit positions for the month, a fixed full
// stop, four for the year. Every position is typed over (the text keeps
// its seven characters); an empty position is a blank in the text and is
// shown as "_". A blank may also be typed, so that " 3.2009" is month 3.
// The edit widget passes every key to this class and shows DisplayText.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallyra::report {

/// A selection of the edit: `Length` characters from `Start`; an empty
/// one is just the cursor at `Start`.
struct TTextSelection {
  std::size_t Start = 0;
  std::size_t Length = 0;
};

class TMonthEditText final {
 public:
  static constexpr std::size_t kLength = 7;
  static constexpr std::size_t kStopPosition = 2;
  static constexpr char kShownBlank = '_';
  static constexpr const char* kEmptyText = "  .    ";

  /// The text with blanks in the empty positions, e.g. "03.2009", " 3.    ".
  const std::string& Text() const { return text_; }
  /// The text as shown: "_" in the empty positions.
  std::string DisplayText() const;
  /// Where the cursor stands after the last operation (0..kLength).
  std::size_t Cursor() const { return cursor_; }

  /// A typed character at `at`. A digit or a blank fills the next digit
  /// position (stepping over the full stop) and moves on; a full stop
  /// typed in the month moves to the year. Any other character, or one
  /// typed past the end, is dropped (false) and changes nothing; an
  /// accepted one first empties the selection.
  bool Type(char key, TTextSelection at);
  /// Backspace: empties the selection, or else the digit position before
  /// the cursor, and puts the cursor there.
  void Backspace(TTextSelection at);
  /// Delete: empties the selection, or else the digit position at the
  /// cursor; the cursor stays.
  void Delete(TTextSelection at);
  /// A pasted text: its characters typed one after another from `at`
  /// (which is emptied first), those that do not fit dropped.
  void Paste(std::string_view text, TTextSelection at);
  /// Everything empty, cursor at the start.
  void Clear();

 private:
  void Empty(TTextSelection range);
  static std::size_t Clamp(std::size_t position) { return position > kLength ? kLength : position; }

  std::string text_ = kEmptyText;
  std::size_t cursor_ = 0;
};

}  // namespace tallyra::report
