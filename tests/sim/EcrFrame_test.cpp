/*
 * Checks the simulator's CRC against fixed check values. Also checks the exact bytes its builders
 * produce for PC frames, ECR frames, takes and frees, including a frame built with deliberately
 * wrong check bytes.
 */
#include "sim/EcrFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyra::sim {
namespace {

struct CrcCase {
  std::string bytes;
  std::uint16_t crc;
};

TEST(SimCrc16Test, MatchesTheKnownCheckValues) {
  const CrcCase cases[] = {
      {"123456789", 0xA829},
      {"\r", 0x8009},
      {"abc\r", 0x3CDE},
      {"", 0x0000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SimCrc16(c.bytes), c.crc) << c.bytes;
  }
}

// An ECR frame starts with LF, so substr(1) runs the CRC over the text, the CR and the two check
// bytes. That must leave a zero register, while a flipped bit or a changed text must fail the
// check.
TEST(SimCrc16Test, RegisterOverTextAndCheckBytesEndsAtZero) {
  const std::string frame = EcrFrame("000123;5;0;");
  const auto hi = static_cast<std::uint8_t>(frame[frame.size() - 2]);
  const auto lo = static_cast<std::uint8_t>(frame[frame.size() - 1]);
  EXPECT_EQ(SimCrc16(frame.substr(1)), 0);
  EXPECT_TRUE(SimCrcIntact("000123;5;0;", hi, lo));
  EXPECT_FALSE(SimCrcIntact("000123;5;0;", hi, static_cast<std::uint8_t>(lo ^ 1)));
  EXPECT_FALSE(SimCrcIntact("000123;5;1;", hi, lo));
}

struct FrameCase {
  std::string built;
  std::string expected;
};

// The number given to PcFrame and PcFree sets how many 0xFF bytes pad the frame: before the LF, or
// on both sides of the three 0x13 bytes.
TEST(SimFrameTest, BuildsTheBytesOfEachMessage) {
  const FrameCase cases[] = {
      {PcFrame("abc", 1), std::string("\xFF\x0A" "abc\x0D\x3C\xDE", 8)},
      {PcFrame("abc", 9), std::string(9, '\xFF') + std::string("\x0A" "abc\x0D\x3C\xDE", 7)},
      {PcFrame("", 1), std::string("\xFF\x0A\x0D\x80\x09", 5)},
      {EcrFrame("abc"), std::string("\x0A" "abc\x0D\x3C\xDE", 7)},
      {PcTake(1), "\x11\x11\x30\x31"},
      {PcTake(7), "\x11\x11\x30\x37"},
      {PcTake(42), "\x11\x11\x34\x32"},
      {PcTake(99), "\x11\x11\x39\x39"},
      {PcFree(1), "\xFF\x13\x13\x13\xFF"},
      {PcFree(9), std::string(9, '\xFF') + "\x13\x13\x13" + std::string(9, '\xFF')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.built, c.expected);
  }
}

TEST(SimFrameTest, WrongCheckValueDiffersOnlyInTheCheckBytes) {
  const std::string good = EcrFrame("D");
  const std::string bad = EcrFrame("D", true);
  ASSERT_EQ(good.size(), bad.size());
  EXPECT_EQ(good.substr(0, good.size() - 2), bad.substr(0, bad.size() - 2));
  EXPECT_NE(good.substr(good.size() - 2), bad.substr(bad.size() - 2));
  // The frame of "D" is five bytes (LF, text, CR, two check bytes), so indexes 3 and 4 are its
  // check bytes.
  EXPECT_FALSE(SimCrcIntact("D", static_cast<std::uint8_t>(bad[3]), static_cast<std::uint8_t>(bad[4])));
}

}  // namespace
}  // namespace tallyra::sim
