// Names of parameterised cases as gtest and ctest show them
// (Suite/Test.Case/<name>): gtest allows letters, digits and "_" only.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace tallyra::testing {

/// The case's number, "_" and the letters and digits of `text`, each run of
/// other characters as one "_" (case 3 of "W16;1;0;" gives "3_W16_1_0_");
/// "Empty" stands for a text without letters or digits. The number keeps
/// the names apart where texts differ only in other characters.
inline std::string CaseName(std::size_t index, std::string_view text) {
  std::string name;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (name.empty() || name.back() != '_') {
      name += '_';
    }
  }
  if (name.empty() || name == "_") name = "Empty";
  return std::to_string(index) + (name.front() == '_' ? "" : "_") + name;
}

}  // namespace tallyra::testing
