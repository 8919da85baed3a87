/*
 * Checks ImapiErrorName, which names each listed IMAPI error value and writes any other value in
 * decimal. Also checks ImapiResult, which gives a value's bits as a signed 32-bit result.
 */
#include "burn/ImapiErrorValues.h"

#include <gtest/gtest.h>

namespace tallyra::burn {
namespace {

TEST(ImapiErrorName, NamesEveryListedValueAndNumbersTheRest) {
  struct Case {
    std::uint32_t value;
    const char* name;
  };
  // Values between the named ones and past the last are written as unsigned decimals, so
  // 0x80040202 gives 2147746306.
  const Case cases[] = {
      {0, "Ok"},
      {1, "False"},
      {0x80040200u, "PropertiesIgnored"},
      {0x80040201u, "BufferTooSmall"},
      {0x8004020Bu, "NotOpened"},
      {0x8004020Eu, "Generic"},
      {0x80040212u, "DeviceNotAccessible"},
      {0x80040213u, "DeviceNotPresent"},
      {0x80040218u, "FileAccess"},
      {0x80040220u, "NoActiveRecorder"},
      {0x8004022Du, "TrackNotBigEnough"},
      {0x8004022Eu, "BootImageAndNonBlankDisk"},
      // gaps and values past the end have no name
      {2, "2"},
      {0x80040202u, "2147746306"},
      {0x8004020Au, "2147746314"},
      {0x8004022Fu, "2147746351"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImapiErrorName(c.value), c.name) << std::hex << c.value;
  }
}

TEST(ImapiErrorName, ResultCodeCarriesTheValueBits) {
  // 0x80040213 exceeds the int32_t range, so the result is negative. Converting it back to
  // unsigned names it again.
  EXPECT_EQ(ImapiResult(ImapiErrorValues::DeviceNotPresent), static_cast<std::int32_t>(0x80040213u));
  EXPECT_EQ(ImapiErrorName(static_cast<std::uint32_t>(ImapiResult(ImapiErrorValues::DeviceNotPresent))),
            "DeviceNotPresent");
}

}  // namespace
}  // namespace tallyra::burn
