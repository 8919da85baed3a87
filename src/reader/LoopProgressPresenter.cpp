/*
 * Runs a progress job's modal loop in the calling thread: Wake makes the loop run the thread's
 * CheckSynchronize, PostClose ends it, and RequestCancel or the outside flag ends it as cancelled.
 * Every flag sits under one mutex, and each setter notifies the one condition variable.
 */
#include "reader/LoopProgressPresenter.h"

#include <chrono>
#include <utility>

#include "reader/TSmProgressThread.h"

namespace tallyra::reader {

namespace {
constexpr auto kCancelFlagPoll = std::chrono::milliseconds(50);
}

LoopProgressPresenter::LoopProgressPresenter(TextHandler onText,
                                             const std::atomic<bool>* cancelFlag)
    : onText_(std::move(onText)), cancelFlag_(cancelFlag) {}

void LoopProgressPresenter::RequestCancel() {
  std::lock_guard lock(mutex_);
  cancelAsked_ = true;
  changed_.notify_all();
}

std::string LoopProgressPresenter::Caption() const {
  std::lock_guard lock(mutex_);
  return caption_;
}

bool LoopProgressPresenter::Cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void LoopProgressPresenter::Begin(const std::string& caption) {
  std::lock_guard lock(mutex_);
  caption_ = caption;
  // Clears the previous run's wake, close and cancel, so that the next RunModal does not end at
  // once.
  wakePending_ = false;
  closePosted_ = false;
  cancelAsked_ = false;
  cancelled_ = false;
}

void LoopProgressPresenter::RunModal(TSmProgressThread& thread) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Cancel is checked before close, so a cancel and a posted close together count as cancelled.
    if (cancelAsked_ || (cancelFlag_ != nullptr && cancelFlag_->load())) {
      cancelled_ = true;
      return;
    }
    if (closePosted_) return;
    if (wakePending_) {
      wakePending_ = false;
      // Unlocked so that CheckSynchronize may call Wake, PostClose or RequestCancel without
      // deadlock.
      lock.unlock();
      thread.CheckSynchronize();
      lock.lock();
      continue;
    }
    // Nothing notifies when the outside flag changes, so the wait times out every 50 ms to read
    // it.
    if (cancelFlag_ != nullptr) {
      changed_.wait_for(lock, kCancelFlagPoll);
    } else {
      changed_.wait(lock);
    }
  }
}

void LoopProgressPresenter::Wake() {
  std::lock_guard lock(mutex_);
  wakePending_ = true;
  changed_.notify_all();
}

void LoopProgressPresenter::PostClose() {
  std::lock_guard lock(mutex_);
  closePosted_ = true;
  changed_.notify_all();
}

void LoopProgressPresenter::ShowText(const std::string& text) {
  if (onText_) onText_(text);
}

}  // namespace tallyra::reader
