/*
 * Tests the millisecond tick counter and TickPassed, whose unsigned subtraction stays correct
 * across the 32-bit wrap.
 */
#include "support/Ticks.h"

#include <gtest/gtest.h>

namespace tallyra::support {
namespace {

TEST(TicksTest, CountAdvancesAtLeastBySleptTime) {
  const std::uint32_t start = GetTickCount();
  Sleep(20);
  const std::uint32_t elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 60'000u);  // a sane millisecond scale, not micro- or nanoseconds
}

// TickPassed holds only when now - start exceeds limit. For example, 0xFFFFFFF0 + 1000 wraps to
// 984, and 984 - 0xFFFFFFF0 is 1000 modulo 2^32, so it is not passed yet.
TEST(TicksTest, TickPassedOnlyAfterTheLimitAcrossTheWrap) {
  struct Case {
    std::uint32_t now, start, limit;
    bool passed;
  };
  const Case cases[] = {
      {1000, 0, 1000, false},
      {1001, 0, 1000, true},
      {999, 0, 1000, false},
      {0xFFFFFFF0u + 1000, 0xFFFFFFF0u, 1000, false},  // wrapped, exactly at the limit
      {0xFFFFFFF0u + 1001, 0xFFFFFFF0u, 1000, true},
      {5, 0xFFFFFFFBu, 5, true},
      {4, 0xFFFFFFFBu, 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TickPassed(c.now, c.start, c.limit), c.passed)
        << c.now << " " << c.start << " " << c.limit;
  }
}

}  // namespace
}  // namespace tallyra::support
