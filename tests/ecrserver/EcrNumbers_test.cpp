// Whole numbers from ECR fields and amounts written with fixed decimals.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/CaseNames.h"
#include "ecrserver/EcrNumbers.h"
#include "support/EConvertError.h"

namespace tallyra::ecrserver {
namespace {

// Expected outcome for one text; std::nullopt means ReadInteger must reject the text.
struct IntegerCase {
  std::string text;
  std::optional<std::int32_t> value;
};

class ReadIntegerCases : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ReadIntegerCases, ReadsDecimalIntegersOnly) {
  EXPECT_EQ(ReadInteger(GetParam().text), GetParam().value);
}

// One leading sign and leading spaces are accepted, and leading zeros are dropped ("007" gives 7).
// A trailing space, a decimal point, a lone sign, empty text and anything outside the int32 range
// give nullopt. "2147483648" is one past the largest int32, while "-2147483648" is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadIntegerCases,
    ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"007", 7}, IntegerCase{"-128", -128},
                      IntegerCase{"+5", 5}, IntegerCase{"  12", 12},
                      IntegerCase{"2147483647", 2147483647},
                      IntegerCase{"-2147483648", -2147483648LL},
                      IntegerCase{"2147483648", std::nullopt}, IntegerCase{"", std::nullopt},
                      IntegerCase{"-", std::nullopt}, IntegerCase{"12 ", std::nullopt},
                      IntegerCase{"1.5", std::nullopt}, IntegerCase{"abc", std::nullopt},
                      IntegerCase{"99999999999999999999", std::nullopt}),
    [](const auto& info) { return tallyra::testing::CaseName(info.index, info.param.text); });

// Unlike ReadInteger, StrToInt throws on bad text, and the EConvertError message must contain the
// offending text.
TEST(EcrNumbers, StrToIntRaisesAConversionErrorNamingTheText) {
  EXPECT_EQ(StrToInt("42"), 42);
  try {
    StrToInt("x1");
    FAIL() << "no error";
  } catch (const support::EConvertError& error) {
    EXPECT_NE(std::string(error.what()).find("x1"), std::string::npos);
  }
}

struct AmountCase {
  std::int64_t scaled;
  int decimals;
  std::string text;
};

class FormatAmountCases : public ::testing::TestWithParam<AmountCase> {};

TEST_P(FormatAmountCases, RoundsHalfAwayFromZero) {
  EXPECT_EQ(FormatAmount(support::Currency::FromScaled(GetParam().scaled), GetParam().decimals),
            GetParam().text);
}

// The cases show that a scaled value carries four implied decimals. 123450 is 12.345, which rounds
// to "12.35", and -123450 gives "-12.35". -40 is -0.004, which rounds to "0.00" with no minus
// sign. 5 at three decimals is 0.0005, which gives "0.001". 99999 carries over to "10.00".
// INT64_MIN, -922337203685477.5808, gives "...58".
INSTANTIATE_TEST_SUITE_P(
    Amounts, FormatAmountCases,
    ::testing::Values(AmountCase{125000, 2, "12.50"}, AmountCase{20000, 3, "2.000"},
                      AmountCase{123450, 2, "12.35"}, AmountCase{-123450, 2, "-12.35"},
                      AmountCase{-40, 2, "0.00"}, AmountCase{5, 3, "0.001"},
                      AmountCase{99999, 2, "10.00"}, AmountCase{0, 0, "0"},
                      AmountCase{INT64_MIN, 2, "-922337203685477.58"}),
    [](const auto& info) { return tallyra::testing::CaseName(info.index, info.param.text); });

// Only the lowest `size` bytes are written. 0x1FF in one byte keeps 0xFF and drops the 0x01, and 7
// in four bytes is padded with zero bytes.
TEST(EcrNumbers, LittleEndianBytesPutTheLeastSignificantFirst) {
  EXPECT_EQ(LittleEndianBytes(0x01020304, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(LittleEndianBytes(0x1FF, 1), std::string("\xFF", 1));
  EXPECT_EQ(LittleEndianBytes(7, 4), std::string("\x07\0\0\0", 4));
}

}  // namespace
}  // namespace tallyra::ecrserver
