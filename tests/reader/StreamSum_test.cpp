#include "reader/StreamSum.h"

#include <gtest/gtest.h>

#include <string>

#include "link/ECommError.h"

namespace tallyra::reader {
namespace {

// The bytes an ECR sends: the worked examples of the report stream (the
// letters A and B; 300 bytes 0xFF, whose sum 76500 is sent modulo 65536).
TEST(StreamSumTest, WithStreamSumAppendsTheSumAsTheEcrSendsIt) {
  const struct {
    std::string Data;
    std::int32_t Size;
    std::string Sent;
  } cases[] = {
      {"AB", 2, std::string("AB\x00\x83", 4)},
      {"AB", 4, std::string("AB\x00\x00\x00\x83", 6)},
      {"", 2, std::string("\x00\x00", 2)},
      {std::string(300, '\xFF'), 2, std::string(300, '\xFF') + "\x2A\xD4"},
      {std::string(300, '\xFF'), 4, std::string(300, '\xFF') + std::string("\x00\x01\x2A\xD4", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Data.size());
    const std::string sent = WithStreamSum(c.Data, c.Size);
    EXPECT_EQ(sent, c.Sent);
    // And the reader's check takes them back to the data.
    TMemoryStream stream(sent);
    CheckStreamSum(stream, c.Size);
    EXPECT_EQ(stream.Bytes(), c.Data);
  }
}

}  // namespace
}  // namespace tallyra::reader
