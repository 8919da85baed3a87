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
#include "common/PollTake.h"
#include "common/Ser2netServer.h"
#include "link/TSimpleComObject.h"
#include "sim/TSimEcr.h"

namespace tallyra::link {
namespace {

using namespace std::chrono_literals;
using testing::DelayingProxy;
using testing::Ser2netServer;

TEST(NetworkLineLatency, AnEcrBehindALineWithALongRoundTripIsStillTaken) {
  if (Ser2netServer::Program().empty()) GTEST_SKIP() << Ser2netServer::kMissing;
  sim::TSimOptions options;
  options.baud = 38400;
  sim::TSimEcr ecr(options);
  Ser2netServer server(ecr.SlavePath(), Ser2netServer::Mode::Rfc2217);
  DelayingProxy proxy(server.Port(), 40ms);  // 80 ms there and back

  TSimpleComObject com;
  com.PortName = "rfc2217://127.0.0.1:" + std::to_string(proxy.Port());
  com.SetSpeed(38400);
  com.Open();
  std::string answer;
  const int cycles = testing::TakeInCycles(com, 1, answer);
  com.Close(false);

  EXPECT_NE(cycles, 0) << "never taken";
  EXPECT_EQ(answer, "000123;");
}

}  // namespace
}  // namespace tallyra::link
