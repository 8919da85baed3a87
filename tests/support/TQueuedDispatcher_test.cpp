/*
 * Tests TQueuedDispatcher: Post only queues a call, from any thread, and the owner's thread runs
 * queued calls in FIFO order through RunPending, WaitAndRunOne or RunUntil.
 */
#include "support/TQueuedDispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tallyra::support {
namespace {

using namespace std::chrono_literals;

// Calls posted while RunPending runs are run by that same pass, after those already queued, and
// counted in its result of 3.
TEST(TQueuedDispatcher, PostOnlyQueuesAndRunPendingRunsInOrderWhatCallsPostToo) {
  TQueuedDispatcher owner;
  std::vector<std::string> ran;
  owner.Post([&] {
    ran.push_back("first");
    owner.Post([&] { ran.push_back("posted by first"); });
  });
  owner.Post([&] { ran.push_back("second"); });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(owner.RunPending(), 3u);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first"}));
  EXPECT_EQ(owner.RunPending(), 0u);
}

TEST(TQueuedDispatcher, ACallPostedFromAnotherThreadRunsInTheOwnersThread) {
  TQueuedDispatcher owner;
  std::thread::id ranIn;
  std::thread worker([&] { owner.Post([&] { ranIn = std::this_thread::get_id(); }); });
  EXPECT_TRUE(owner.WaitAndRunOne(10s));
  worker.join();
  EXPECT_EQ(ranIn, std::this_thread::get_id());
  // With nothing queued, it returns false once the wait expires.
  EXPECT_FALSE(owner.WaitAndRunOne(1ms));
}

TEST(TQueuedDispatcher, RunUntilRunsCallsUntilDoneAndSaysWhenTimeRanOut) {
  TQueuedDispatcher owner;
  int count = 0;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) owner.Post([&] { ++count; });
  });
  EXPECT_TRUE(owner.RunUntil([&] { return count == 3; }, 10s));
  worker.join();
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(owner.RunUntil([&] { return true; }, 0ms));  // done already: no wait
  EXPECT_FALSE(owner.RunUntil([&] { return count == 4; }, 1ms));
  owner.Post([&] { ++count; });
  // A zero wait still runs calls already queued before the predicate is judged.
  EXPECT_TRUE(owner.RunUntil([&] { return count == 4; }, 0ms));  // a queued call needs no wait
}

}  // namespace
}  // namespace tallyra::support
