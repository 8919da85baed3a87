// A dispatcher for programs without an event loop: posted calls wait in a
// queue until the owning thread runs them (the command line's main thread,
// a test's thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "support/Dispatcher.h"

namespace tallyra::support {

class TQueuedDispatcher final : public IDispatcher {
 public:
  void Post(std::function<void()> call) override;

  /// Runs queued calls in the calling thread until the queue is empty,
  /// also those that the calls post meanwhile; returns how many ran.
  std::size_t RunPending();
  /// Waits up to `timeout` for a call and runs it. False when none came.
  bool WaitAndRunOne(std::chrono::milliseconds timeout);
  /// Runs calls as they come until `done` holds, which is asked before
  /// each wait. False when `timeout` passed first (and `done` still does
  /// not hold).
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  /// Takes the oldest call, waiting until `deadline` for one; empty when
  /// none came.
  std::function<void()> Take(std::chrono::steady_clock::time_point deadline);

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace tallyra::support
