#include "report/TTimeToLive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tallyra::report {
namespace {

using namespace std::chrono_literals;

TEST(TTimeToLive, TheTimeOutIsCalledOnceInTheTimersOwnThread) {
  std::promise<std::thread::id> called;
  std::atomic<int> calls{0};
  TTimeToLive timer(20ms);
  timer.OnTimeOut = [&] {
    if (calls++ == 0) called.set_value(std::this_thread::get_id());
  };
  const auto started = std::chrono::steady_clock::now();
  timer.Start();
  auto future = called.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
  timer.WaitFor();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(timer.TimedOut());
}

// Stopped before the deadline, before the start, or only destroyed: the
// timer ends without calling OnTimeOut, and does not sit out its time.
TEST(TTimeToLive, AStoppedTimerEndsAtOnceWithoutATimeOut) {
  enum class How { StopAfterStart, StopBeforeStart, DestroyOnly };
  for (const How how : {How::StopAfterStart, How::StopBeforeStart, How::DestroyOnly}) {
    std::atomic<int> calls{0};
    const auto started = std::chrono::steady_clock::now();
    {
      TTimeToLive timer(1h);
      timer.OnTimeOut = [&] { ++calls; };
      if (how == How::StopBeforeStart) timer.Stop();
      timer.Start();
      if (how == How::StopAfterStart) timer.Stop();
      if (how != How::DestroyOnly) {
        timer.WaitFor();
        EXPECT_FALSE(timer.TimedOut());
      }
    }
    EXPECT_EQ(calls, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1min);
  }
}

// Expired (the line has gone): the time-out comes without the hour's
// wait, also when the expiry came before the start; a stop before it wins.
TEST(TTimeToLive, AnExpiredTimerTimesOutWithoutWaiting) {
  enum class How { ExpireAfterStart, ExpireBeforeStart, StopThenExpire };
  for (const How how : {How::ExpireAfterStart, How::ExpireBeforeStart, How::StopThenExpire}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::atomic<int> calls{0};
    TTimeToLive timer(1h);
    timer.OnTimeOut = [&] { ++calls; };
    if (how == How::StopThenExpire) timer.Stop();
    if (how != How::ExpireAfterStart) timer.Expire();
    timer.Start();
    if (how == How::ExpireAfterStart) timer.Expire();
    timer.WaitFor();  // an hour, were the expiry lost
    EXPECT_EQ(calls, how == How::StopThenExpire ? 0 : 1);
    EXPECT_EQ(timer.TimedOut(), how != How::StopThenExpire);
  }
}

TEST(TTimeToLive, TheProductLimitIsFiveSeconds) {
  EXPECT_EQ(TTimeToLive().Limit(), 5000ms);
  EXPECT_EQ(TTimeToLive::kAnswerTimeLimit, 5000ms);
}

TEST(TTimeToLive, StartTwiceRunsOneThread) {
  std::atomic<int> calls{0};
  TTimeToLive timer(1ms);
  timer.OnTimeOut = [&] { ++calls; };
  timer.Start();
  timer.Start();
  timer.WaitFor();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tallyra::report
