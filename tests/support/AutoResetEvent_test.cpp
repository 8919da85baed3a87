/*
 * Checks an event that lets one WaitFor pass for each Set and clears itself when that wait
 * succeeds. Repeated Sets collapse into one signal, Reset drops a pending signal, and a Set from
 * another thread wakes a waiting thread.
 */
#include "support/AutoResetEvent.h"

#include <gtest/gtest.h>

#include <thread>

namespace tallyra::support {
namespace {

TEST(AutoResetEvent, OneSignalLetsOneWaitPass) {
  AutoResetEvent event;
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  event.Set();  // signals do not add up
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(10));
}

TEST(AutoResetEvent, ResetDropsAPendingSignal) {
  AutoResetEvent event;
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.WaitFor(0));
}

TEST(AutoResetEvent, SetFromAnotherThreadWakesTheWaiter) {
  AutoResetEvent event;
  std::thread setter([&] { event.Set(); });
  EXPECT_TRUE(event.WaitFor(10000));
  setter.join();
}

}  // namespace
}  // namespace tallyra::support
