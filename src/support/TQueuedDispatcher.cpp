/*
 * Queues posted calls for whichever thread drains them. Post appends under the mutex and wakes any
 * waiter, and every run method goes through Take, which pops the oldest call or gives an empty
 * function once its deadline passes. Calls run outside the lock, so a call may Post again.
 */
#include "support/TQueuedDispatcher.h"

#include <utility>

namespace tallyra::support {

void TQueuedDispatcher::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(std::move(call));
  }
  posted_.notify_all();
}

std::function<void()> TQueuedDispatcher::Take(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate rides out spurious wakeups; false means the deadline came while the queue was
  // still empty.
  if (!posted_.wait_until(lock, deadline, [&] { return !calls_.empty(); })) return {};
  std::function<void()> call = std::move(calls_.front());
  calls_.pop_front();
  return call;
}

std::size_t TQueuedDispatcher::RunPending() {
  std::size_t count = 0;
  // A deadline of now: takes what is queued, never waits.
  while (auto call = Take(std::chrono::steady_clock::now())) {
    call();
    ++count;
  }
  return count;
}

bool TQueuedDispatcher::WaitAndRunOne(std::chrono::milliseconds timeout) {
  auto call = Take(std::chrono::steady_clock::now() + timeout);
  if (!call) return false;
  call();
  return true;
}

bool TQueuedDispatcher::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    auto call = Take(deadline);
    if (!call) return done();
    call();
  }
  return true;
}

}  // namespace tallyra::support
