/*
 * Pins the numeric link result codes and the text LinkResultText gives for each; codes without a
 * name come back as "Unknown error: " and the decimal value.
 */
#include "link/LinkResult.h"

#include <gtest/gtest.h>

namespace tallyra::link {
namespace {

TEST(LinkResultText, NamesEveryKnownCode) {
  const std::pair<int, const char*> cases[] = {
      {kLinkNoResult, "No result"}, {kLinkOk, "OK"},           {kLinkNak, "NAK"},
      {kLinkDiff, "DIFF"},          {kLinkTimeOut, "TimeOut"}, {kLinkByteTimeOut, "Byte TimeOut"},
      {kLinkBadCrc, "Bad CRC"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(LinkResultText(code), text) << code;
}

// kLinkRefused has a fixed value but no name of its own, so it is reported like an unknown code.
TEST(LinkResultText, GivesOtherCodesInDecimal) {
  const std::pair<int, const char*> cases[] = {
      {kLinkRefused, "Unknown error: 6"}, {-2, "Unknown error: -2"},
      {255, "Unknown error: 255"},        {7, "Unknown error: 7"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(LinkResultText(code), text) << code;
}

TEST(LinkResult, CodesHaveTheirFixedValues) {
  EXPECT_EQ(kLinkNoResult, -1);
  EXPECT_EQ(kLinkOk, 0);
  EXPECT_EQ(kLinkNak, 1);
  EXPECT_EQ(kLinkTimeOut, 3);
  EXPECT_EQ(kLinkByteTimeOut, 4);
  EXPECT_EQ(kLinkBadCrc, 5);
  EXPECT_EQ(kLinkRefused, 6);
}

}  // namespace
}  // namespace tallyra::link
