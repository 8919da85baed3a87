// A serial device server far away: ser2net carrying the simulated ECR,
// reached through a proxy that holds every byte back in each direction.
// The take window (50 ms) is shorter than the round trip; the line's
// measured round trip makes up for it. A take is repeated as a poll loop
// repeats it: without the round trip in the window no answer is ever in
// time; whether the first take is already answered in time depends on how
// soon the threads run, and the bench counts the takes it needed
// (./scripts/bench --only windows).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/DelayingProxy.h"
#include "common/Ser2netServer.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using testing::Ser2netServer;

TEST(NetworkLineLatency, AnEcrBehindALineWithALongRoundTripIsStillTaken) {
  if (Ser2netServer::Program().empty()) GTEST_SKIP() << Ser2netServer::kMissing;
  std::string answer;
  const int cycles = testing::TakeBehindRoundTrip(40ms, answer);  // 80 ms there and back
  EXPECT_NE(cycles, 0) << "never taken";
  EXPECT_EQ(answer, "000123;");
}

}  // namespace
}  // namespace tallyra::link
