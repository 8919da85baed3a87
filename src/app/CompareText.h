// Comparing 8-bit texts without regard to case, as the sorted lists of the
// dialogs do: only the ASCII letters fold, every other byte compares as it
// is.
#pragma once

#include <algorithm>
#include <string_view>

namespace tallyra::app {

inline char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

/// True when `a` sorts before `b` without regard to case.
inline bool LessIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(FoldCase(x)) < static_cast<unsigned char>(FoldCase(y));
  });
}

/// True when `a` and `b` are equal but for case.
inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

}  // namespace tallyra::app
