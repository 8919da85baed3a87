// Fuzz target: the field string operations on arbitrary texts, field
// numbers and values, with the properties that tie them together.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "link/FieldString.h"

namespace {

using namespace tallyra::link;

std::size_t Separators(const std::string& s, char separator) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), separator));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  // ";" in most inputs, as every caller passes; any byte sometimes.
  const char separator = data.ConsumeBool() ? ';' : data.ConsumeIntegral<char>();
  const int n = data.ConsumeIntegralInRange(-2, 300);
  const int digits = data.ConsumeIntegralInRange(-3, 300);
  const int capacity = data.ConsumeIntegralInRange(0, 300);
  const std::string value = data.ConsumeRandomLengthString(300);
  const std::string s = data.ConsumeRemainingBytesAsString();
  const std::string stored = CutFieldString(s);
  FUZZ_CHECK(stored.size() <= kFieldStringMax);

  const std::string field = GetField(s, n, separator);
  FUZZ_CHECK(field.find(separator) == std::string::npos);
  FUZZ_CHECK(field.size() <= stored.size());
  if (n < 1 || Separators(stored, separator) < static_cast<std::size_t>(n)) FUZZ_CHECK(field.empty());

  // TakeField yields what GetField reads, and putting the field back where
  // it was gives the text again.
  std::string taken = s;
  const std::string took = TakeField(taken, n, separator);
  FUZZ_CHECK(took == field);
  FUZZ_CHECK(taken.size() <= kFieldStringMax);
  if (n >= 1 && Separators(stored, separator) >= static_cast<std::size_t>(n)) {
    FUZZ_CHECK(taken.size() == stored.size() - took.size() - 1);
    std::string back = taken;
    InsertField(back, static_cast<int>(kFieldStringMax), took, n, separator);
    FUZZ_CHECK(back == stored);
  } else {
    FUZZ_CHECK(taken == stored);
  }

  // An insertion adds the value and one separator, cut to the capacity.
  std::string inserted = s;
  InsertField(inserted, capacity, value, n, separator);
  FUZZ_CHECK(inserted.size() <=
             std::min(kFieldStringMax, static_cast<std::size_t>(std::max(capacity, 0))));
  if (capacity >= static_cast<int>(kFieldStringMax) && stored.size() + value.size() < 254) {
    FUZZ_CHECK(inserted.size() == stored.size() + CutFieldString(value).size() + 1);
  }

  const std::string pointed = InsertDecimalPoint(s, digits);
  FUZZ_CHECK(pointed.size() <= kFieldStringMax);
  if (stored.find('.') != std::string::npos) {
    FUZZ_CHECK(pointed == stored);
  } else if (stored.size() < kFieldStringMax) {
    FUZZ_CHECK(pointed.size() == stored.size() + 1);
    FUZZ_CHECK(RemoveDecimalPoint(pointed) == stored);
    if (digits >= 0) {
      const std::size_t after = pointed.size() - pointed.find('.') - 1;
      FUZZ_CHECK(after == std::min(static_cast<std::size_t>(digits), stored.size()));
    }
  }
  const std::string removed = RemoveDecimalPoint(s);
  FUZZ_CHECK(removed.size() <= kFieldStringMax);
  FUZZ_CHECK(removed.size() + (stored.find('.') != std::string::npos ? 1 : 0) == stored.size());
  return 0;
}
