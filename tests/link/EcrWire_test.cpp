/*
 * Checks the ECR link's wire format: the 16-bit check value against a bit-by-bit reference, the
 * speed-to-preamble table, and the exact bytes of the take, free, acknowledge, noise and block
 * messages, with limits on how much data a block may carry.
 */
#include "link/EcrWire.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "common/ReferenceCrc.h"

namespace tallyra::link {
namespace {

// Lets frames be written as hex values; each value becomes one char, so only 0 to 255 keep their
// value.
std::string Bytes(std::initializer_list<unsigned> values) {
  std::string s;
  for (unsigned v : values) s += static_cast<char>(v);
  return s;
}

TEST(EcrCrc, KnownCheckValues) {
  EXPECT_EQ(Crc("123456789"), 0xA829);
  EXPECT_EQ(Crc("\r"), 0x8009);
  // An empty input leaves the register at its start value, zero.
  EXPECT_EQ(Crc(""), 0x0000);
  EXPECT_EQ(testing::ReferenceCrc("123456789"), 0xA829);
  EXPECT_EQ(testing::ReferenceCrc("\r"), 0x8009);
}

TEST(EcrCrc, TableMatchesBitByBitAndChecksToZeroOverItsOwnBytes) {
  // A fixed seed draws the same 300 inputs of 0 to 299 bytes on every run, so a failing round can
  // be replayed.
  std::mt19937 random(1250);
  for (int round = 0; round < 300; ++round) {
    std::string data(random() % 300, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);
    const std::uint16_t crc = Crc(data);
    ASSERT_EQ(crc, testing::ReferenceCrc(data)) << "round " << round;
    // A receiver runs the register over the data and both check bytes.
    std::uint16_t reg = 0;
    // The check value is appended high byte first, and the register must then end at zero.
    for (char c : data + static_cast<char>(crc >> 8) + static_cast<char>(crc & 0xFF)) {
      reg = UpdateCrc(reg, static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(reg, 0) << "round " << round;
  }
}

TEST(EcrWirePreamble, RowsAndCountsBySpeed) {
  const struct {
    std::int32_t speed;
    int row;
    int count;
  } cases[] = {{1200, 0, 1},  {2400, 1, 2},  {4800, 2, 4},  {9600, 3, 9},
               {14400, 4, 4}, {19200, 5, 7}, {28800, 6, 9}, {38400, 7, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(PreambleRowOf(c.speed), c.row) << c.speed;
    EXPECT_EQ(PreambleCount(c.row), c.count) << c.speed;
  }
  // Any speed outside the eight rows has no row, zero and negatives included; PreambleCount throws
  // for rows outside 0 to 7.
  for (std::int32_t other : {0, 300, 57600, 115200, -9600}) EXPECT_EQ(PreambleRowOf(other), -1) << other;
  EXPECT_THROW(PreambleCount(-1), std::out_of_range);
  EXPECT_THROW(PreambleCount(8), std::out_of_range);
}

TEST(EcrWireMessages, TakeFreeAckNakNoise) {
  // The number follows two 0x11 bytes as two ASCII decimal digits, so 7 becomes 0x30 0x37.
  EXPECT_EQ(TakeMessage(1), Bytes({0x11, 0x11, 0x30, 0x31}));
  EXPECT_EQ(TakeMessage(7), Bytes({0x11, 0x11, 0x30, 0x37}));
  EXPECT_EQ(TakeMessage(42), Bytes({0x11, 0x11, 0x34, 0x32}));
  EXPECT_EQ(TakeMessage(99), Bytes({0x11, 0x11, 0x39, 0x39}));
  EXPECT_EQ(FreeMessage(1), Bytes({0xFF, 0x13, 0x13, 0x13, 0xFF}));
  // The fill count sets the 0xFF run on each side of three 0x13 bytes: 9 + 3 + 9 = 21.
  EXPECT_EQ(FreeMessage(9), std::string(9, '\xFF') + "\x13\x13\x13" + std::string(9, '\xFF'));
  EXPECT_EQ(FreeMessage(9).size(), 21u);
  EXPECT_EQ(AckNakMessage(0x06), Bytes({0xFF, 0x06}));
  EXPECT_EQ(AckNakMessage(0x15), Bytes({0xFF, 0x15}));
  EXPECT_EQ(NoiseMessage(), Bytes({0xFE, 0xFE}));
}

TEST(EcrWireMessages, BlockFrames) {
  EXPECT_EQ(BlockFrame("abc", 1), Bytes({0xFF, 0x0A, 0x61, 0x62, 0x63, 0x0D, 0x3C, 0xDE}));
  EXPECT_EQ(BlockFrame("abc", 9), std::string(9, '\xFF') + Bytes({0x0A, 0x61, 0x62, 0x63, 0x0D, 0x3C, 0xDE}));
  // The check value covers the data and the closing CR but not the LF: the empty block's check
  // bytes 0x80 0x09 equal Crc of a lone CR.
  EXPECT_EQ(BlockFrame("", 1), Bytes({0xFF, 0x0A, 0x0D, 0x80, 0x09}));
  // Check bytes may be LF or CR themselves; nothing is escaped.
  for (int i = 0; i < 2000; ++i) {
    const std::string data = "x" + std::to_string(i);
    const std::string frame = BlockFrame(data, 0);
    EXPECT_EQ(frame, testing::EcrBlock(data));
  }
}

TEST(EcrWireMessages, BlockDataMustFitTheFrame) {
  for (int preamble : {1, 9, 15}) {
    // Preamble, LF, data and CR take at most 255 bytes (9 + 1 + 244 + 1); the two check bytes
    // follow, giving 257.
    const std::size_t fits = 253 - static_cast<std::size_t>(preamble);
    const std::string frame = BlockFrame(std::string(fits, 'd'), preamble);
    EXPECT_EQ(frame.size(), 255u + 2u) << preamble;
    EXPECT_EQ(frame[254], '\r') << preamble;
    EXPECT_THROW(BlockFrame(std::string(fits + 1, 'd'), preamble), std::length_error) << preamble;
  }
}

}  // namespace
}  // namespace tallyra::link
