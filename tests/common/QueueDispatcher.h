// The owner's thread of a report session in a test: posted calls wait in a
// queue until the test runs them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "report/ReportDispatcher.h"

namespace tallyra::testing {

class QueueDispatcher final : public report::IReportDispatcher {
 public:
  void Post(std::function<void()> call) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    posted_.notify_all();
  }
  /// Runs posted calls until `done` holds; false when `timeout` has passed
  /// first.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!posted_.wait_until(lock, deadline, [&] { return !calls_.empty(); })) return done();
      auto call = std::move(calls_.front());
      calls_.pop_front();
      lock.unlock();
      call();
    }
    return true;
  }
  /// Runs whatever is queued now.
  void RunPending() {
    RunUntil([this] {
      std::lock_guard lock(mutex_);
      return calls_.empty();
    }, std::chrono::milliseconds(0));
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace tallyra::testing
