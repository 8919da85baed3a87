/*
 * Loops on its own thread: while started, it has Com send noise when the line is idle, then sleeps
 * 100 ms. mutex_ and wake_ carry Start, Stop and termination to it from other threads.
 */
#include "link/TNoiseThread.h"

#include <chrono>
#include <exception>

#include "link/TSimpleComObject.h"
#include "support/Log.h"

namespace tallyra::link {
namespace {

constexpr auto kSleep = std::chrono::milliseconds(100);

}  // namespace

TNoiseThread::TNoiseThread(TSimpleComObject& com) : Com(com), thread_([this] { Execute(); }) {}

TNoiseThread::~TNoiseThread() {
  {
    std::lock_guard guard(mutex_);
    // Set under mutex_, so the loop's predicate cannot miss it between its check and its wait.
    terminated_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TNoiseThread::Start() {
  {
    std::lock_guard guard(mutex_);
    stopRequested_ = false;
  }
  wake_.notify_all();
}

void TNoiseThread::Stop() {
  std::lock_guard guard(mutex_);
  stopRequested_ = true;
}

bool TNoiseThread::StopRequested() const {
  std::lock_guard guard(mutex_);
  return stopRequested_;
}

void TNoiseThread::Execute() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Suspended until Start (or the end).
    wake_.wait(lock, [this] { return terminated_ || !stopRequested_; });
    if (terminated_) return;
    // The lock is released during the send, so Start, Stop and the destructor never wait on the
    // serial line.
    lock.unlock();
    try {
      Com.SendNoiseIfIdle();
    } catch (const std::exception& error) {
      support::LogException("TNoiseThread.Execute", error);
    } catch (...) {
    }
    lock.lock();
    // The sleep between two looks at the line; a termination cuts it short.
    if (wake_.wait_for(lock, kSleep, [this] { return terminated_; })) return;
  }
}

}  // namespace tallyra::link
