// Bytes written out in hexadecimal, so that a test that compares what went
// over a line shows both sides readably when they differ.
#pragma once

#include <string>

namespace tallyra::testing {

inline std::string HexBytes(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace tallyra::testing

#define EXPECT_BYTES(actual, expected) \
  EXPECT_EQ(::tallyra::testing::HexBytes(actual), ::tallyra::testing::HexBytes(expected))
