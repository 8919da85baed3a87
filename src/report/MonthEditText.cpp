/*
 * Keeps the month edit's seven-character text and its cursor, and applies each key or clipboard
 * action to them. The full stop at position 2 is never changed and the length never changes. Type
 * is the building block: Paste feeds it one character at a time from the running cursor. An
 * accepted key and the other actions empty the selection through Empty before acting.
 */
#include "report/MonthEditText.h"

namespace tallyra::report {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string TMonthEditText::DisplayText() const {
  std::string shown = text_;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i != kStopPosition && shown[i] == ' ') shown[i] = kShownBlank;
  }
  return shown;
}

void TMonthEditText::Empty(TTextSelection range) {
  // Both ends are clamped to the length, so a selection running past the end empties up to the
  // end; the full stop is skipped.
  const std::size_t from = Clamp(range.Start);
  const std::size_t to = Clamp(range.Start + range.Length);
  for (std::size_t i = from; i < to; ++i) {
    if (i != kStopPosition) text_[i] = ' ';
  }
  cursor_ = from;
}

bool TMonthEditText::Type(char key, TTextSelection at) {
  std::size_t position = Clamp(at.Start);
  if (key == '.') {
    if (position > kStopPosition) return false;
    Empty(at);
    cursor_ = kStopPosition + 1;
    return true;
  }
  if (!IsDigit(key) && key != ' ') return false;
  // A digit typed at the full stop goes to the first year position: at cursor 2 it writes position
  // 3.
  if (position == kStopPosition) ++position;
  if (position >= kLength) return false;
  Empty(at);
  text_[position] = key;
  cursor_ = position + 1;
  // After the second month digit the cursor jumps over the full stop: typing at 1 leaves the
  // cursor at 3.
  if (cursor_ == kStopPosition) ++cursor_;
  return true;
}

void TMonthEditText::Backspace(TTextSelection at) {
  if (at.Length > 0) {
    Empty(at);
    return;
  }
  std::size_t position = Clamp(at.Start);
  if (position == 0) {
    cursor_ = 0;
    return;
  }
  --position;
  // Backspace at cursor 3 steps over the full stop and empties position 1.
  if (position == kStopPosition) --position;
  text_[position] = ' ';
  cursor_ = position;
}

void TMonthEditText::Delete(TTextSelection at) {
  if (at.Length > 0) {
    Empty(at);
    return;
  }
  const std::size_t position = Clamp(at.Start);
  if (position < kLength && position != kStopPosition) text_[position] = ' ';
  cursor_ = position;
}

void TMonthEditText::Paste(std::string_view text, TTextSelection at) {
  Empty(at);
  // A refused character leaves the cursor where it was. So "03.2009" pasted at 0 fills all six
  // digit positions: the full stop is refused at position 3, and the next digit goes there.
  for (char c : text) Type(c, {cursor_, 0});
}

void TMonthEditText::Clear() {
  text_ = kEmptyText;
  cursor_ = 0;
}

}  // namespace tallyra::report
