/*
 * Checks an in-memory byte stream with a movable position: writes overwrite from the position and
 * grow the buffer, SetSize cuts or zero-pads, reads stop at the end, and Clear empties it.
 */
#include "reader/TMemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyra::reader {
namespace {

using namespace std::string_literals;

TEST(TMemoryStreamTest, WritesOverwriteThenGrowFromThePosition) {
  TMemoryStream stream("abcdef");
  stream.SetPosition(4);
  stream.Write("XYZ");
  EXPECT_EQ(stream.Bytes(), "abcdXYZ");
  EXPECT_EQ(stream.Position(), 7u);
  // Position 9 lies two bytes past the end at 7, so the write fills bytes 7 and 8 with zeros
  // before the line feed.
  stream.SetPosition(9);
  stream.WriteByte(0x0A);
  EXPECT_EQ(stream.Bytes(), "abcdXYZ\0\0\n"s);
}

TEST(TMemoryStreamTest, SetSizeCutsOrExtendsAndKeepsThePositionInside) {
  struct Case {
    std::size_t position;
    std::size_t size;
    std::string bytes;
    std::size_t positionAfter;
  };
  // Cutting to 4 pulls a position of 6 back to 4, while growing to 8 pads with zeros and leaves it
  // at 6.
  for (const Case& c : {Case{6, 4, "abcd", 4}, Case{2, 4, "abcd", 2}, Case{6, 8, "abcdef\0\0"s, 6}}) {
    SCOPED_TRACE(c.size);
    TMemoryStream stream("abcdef");
    stream.SetPosition(c.position);
    stream.SetSize(c.size);
    EXPECT_EQ(stream.Bytes(), c.bytes);
    EXPECT_EQ(stream.Position(), c.positionAfter);
  }
}

TEST(TMemoryStreamTest, ReadsFromThePositionAndClearEmpties) {
  TMemoryStream stream("abcdef");
  stream.SetPosition(2);
  EXPECT_EQ(stream.Read(3), "cde");
  EXPECT_EQ(stream.Read(10), "f");
  EXPECT_EQ(stream.Read(1), "");
  EXPECT_EQ(stream.Position(), 6u);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_EQ(stream.Position(), 0u);
}

}  // namespace
}  // namespace tallyra::reader
