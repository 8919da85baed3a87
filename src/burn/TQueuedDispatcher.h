// A main-thread dispatcher for programs without an event loop: posted
// calls wait in a queue until the owning thread runs them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "burn/TMainThreadDispatcher.h"

namespace tallyra::burn {

class TQueuedDispatcher final : public TMainThreadDispatcher {
 public:
  void Post(std::function<void()> call) override;

  /// Runs every call queued so far in the calling thread; returns how many.
  std::size_t RunPending();
  /// Waits up to `timeout` for a call and runs it. False when none came.
  bool WaitAndRunOne(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace tallyra::burn
