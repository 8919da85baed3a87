/*
 * Keeps posted calls in a mutex-guarded queue, wakes a waiting WaitAndRunOne on each Post, and
 * runs calls only in the thread that drains the queue.
 */
#include "burn/TQueuedDispatcher.h"

#include <utility>

namespace tallyra::burn {

void TQueuedDispatcher::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(std::move(call));
  }
  posted_.notify_all();
}

std::size_t TQueuedDispatcher::RunPending() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Swapping takes the whole queue at once, so the calls run without the lock and calls posted
    // meanwhile wait for the next round.
    calls.swap(calls_);
  }
  for (auto& call : calls) call();
  return calls.size();
}

bool TQueuedDispatcher::WaitAndRunOne(std::chrono::milliseconds timeout) {
  std::function<void()> call;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!posted_.wait_for(lock, timeout, [&] { return !calls_.empty(); })) return false;
    call = std::move(calls_.front());
    calls_.pop_front();
  }
  call();
  return true;
}

}  // namespace tallyra::burn
