/*
 * Runs one waiting thread per timer: Start launches it with a fixed deadline, Stop and Expire wake
 * it through the shared flags and condition variable, and the destructor stops and joins it.
 */
#include "report/TTimeToLive.h"

#include <exception>

#include "support/Log.h"

namespace tallyra::report {

TTimeToLive::TTimeToLive(std::chrono::milliseconds limit) : limit_(limit) {}

TTimeToLive::~TTimeToLive() {
  Stop();
  WaitFor();
}

void TTimeToLive::Start() {
  std::lock_guard lock(mutex_);
  if (started_) return;
  started_ = true;
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  thread_ = std::thread([this, deadline] { Execute(deadline); });
}

void TTimeToLive::Stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  stopAsked_.notify_all();
}

void TTimeToLive::Expire() {
  std::lock_guard lock(mutex_);
  expire_ = true;
  stopAsked_.notify_all();
}

void TTimeToLive::WaitFor() {
  // Only the owner's thread joins, and never the timer's own thread.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TTimeToLive::Started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool TTimeToLive::TimedOut() const {
  std::lock_guard lock(mutex_);
  return timedOut_;
}

void TTimeToLive::Execute(std::chrono::steady_clock::time_point deadline) {
  {
    std::unique_lock lock(mutex_);
    stopAsked_.wait_until(lock, deadline, [this] { return stop_ || expire_; });
    // Stop wins over Expire when both were asked; either one, set before Start, makes the thread
    // end at once.
    if (stop_) return;
    timedOut_ = true;
  }
  // Called outside the lock, so the handler may call Stop or TimedOut; an exception escaping the
  // thread would end the process.
  if (!OnTimeOut) return;
  try {
    OnTimeOut();
  } catch (const std::exception& e) {
    support::LogException("TTimeToLive.Execute", e);
  }
}

}  // namespace tallyra::report
