/*
 * Tests the speed bookkeeping of the communication object base through a stub subclass. SetSpeed
 * must store the speed and its byte time and call Configure once, and must reject zero without
 * touching either. TransmitTime must round up to whole milliseconds.
 */
#include "link/TBasicCommunicationObject.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tallyra::link {
namespace {

// Counts Configure calls; the exchanges are not needed here.
class CountingComObject final : public TBasicCommunicationObject {
 public:
  void Configure() override { ++configured; }
  void Open() override {}
  void Close(bool) override {}
  void StartNoise() override {}
  void StopNoise() override {}
  int TakeEcr(int, std::string&, int) override { return -1; }
  void FreeEcr() override {}
  int SendBlock(const std::string&) override { return -1; }
  int GetBlock(std::string&, int, std::uint32_t) override { return -1; }
  int configured = 0;
};

TEST(TBasicCommunicationObject, SetSpeedStoresByteTimeAndSpeedThenConfigures) {
  const struct {
    std::int32_t baud;
    // Each byte time is 100000000 divided by the speed, truncated: 100000000/9600 is 10416.67,
    // stored as 10416.
    std::int32_t byteTime;
  } cases[] = {{1200, 83333}, {9600, 10416}, {14400, 6944}, {38400, 2604}, {57600, 1736}};
  for (const auto& c : cases) {
    CountingComObject com;
    com.SetSpeed(c.baud);
    EXPECT_EQ(com.Speed, c.baud);
    EXPECT_EQ(com.ByteTime, c.byteTime) << c.baud;
    EXPECT_EQ(com.configured, 1);
  }
}

TEST(TBasicCommunicationObject, SetSpeedZeroStoresNothing) {
  CountingComObject com;
  com.SetSpeed(9600);
  // Zero is refused before anything is stored, so the earlier 9600 values stay and Configure runs
  // no second time.
  EXPECT_THROW(com.SetSpeed(0), std::domain_error);
  EXPECT_EQ(com.Speed, 9600);
  EXPECT_EQ(com.ByteTime, 10416);
  EXPECT_EQ(com.configured, 1);
}

TEST(TBasicCommunicationObject, TransmitTimeRoundsUpToWholeMilliseconds) {
  const struct {
    std::int32_t baud;
    std::uint32_t chars;
    std::uint32_t ms;
  } cases[] = {
      {9600, 4, 5},     // 4.17 ms
      {9600, 0, 0},     {9600, 21, 22},  // 21.87 ms
      {1200, 2, 17},    // 16.67 ms
      {1200, 12, 100},  // 99.9996 ms
      {38400, 1, 1},    {38400, 15, 4},  // 3.906 ms
      {10000, 1, 1},    // exactly 1 ms: no rounding up
  };
  // Each expectation is chars times ByteTime over 10000 ms, rounded up: 21 × 10416 = 218736, which
  // is 21.87 ms, so 22.
  for (const auto& c : cases) {
    CountingComObject com;
    com.SetSpeed(c.baud);
    EXPECT_EQ(com.TransmitTime(c.chars), c.ms) << c.baud << " baud, " << c.chars << " chars";
  }
}

}  // namespace
}  // namespace tallyra::link
