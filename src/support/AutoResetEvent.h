// An auto-reset event: Set leaves it signalled until one waiter passes,
// which resets it; Reset clears it. Safe to use from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tallyra::support {

class AutoResetEvent final {
 public:
  AutoResetEvent() = default;
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  /// Signals the event; one current or later waiter passes and resets it.
  void Set() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      signalled_ = true;
    }
    cv_.notify_one();
  }

  /// Clears a signal that no waiter has taken yet.
  void Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = false;
  }

  /// Waits at most `timeoutMs` for the signal. True when signalled (the
  /// event is then reset), false when the time ran out.
  bool WaitFor(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; }))
      return false;
    signalled_ = false;
    return true;
  }

  /// True while a signal waits to be taken (for tests and diagnostics).
  bool IsSet() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return signalled_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace tallyra::support
