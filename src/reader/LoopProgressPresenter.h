// A presenter without a window: its modal loop runs in the calling thread,
// hands each status text to a callback there, and ends when the job has
// finished or when a cancel was asked for (RequestCancel from any thread,
// or an outside flag, for example one that a signal handler sets). The
// command-line program draws its progress line with it; tests drive jobs
// with it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "reader/ProgressPresenter.h"

namespace tallyra::reader {

class LoopProgressPresenter final : public IProgressPresenter {
 public:
  using TextHandler = std::function<void(const std::string& text)>;

  /// `onText` runs in the loop's thread for every status text. A set
  /// `cancelFlag` is looked at every 50 ms while the loop waits; it must
  /// outlive the presenter.
  explicit LoopProgressPresenter(TextHandler onText = {},
                                 const std::atomic<bool>* cancelFlag = nullptr);

  /// Asks the loop of the current run (after Begin) to close, as the
  /// Cancel button would.
  /// Safe from any thread, also from inside the text callback.
  void RequestCancel();
  /// The caption of the current or last run.
  std::string Caption() const;
  /// True when the last loop ended by a cancel rather than by the job's end.
  bool Cancelled() const;

  void Begin(const std::string& caption) override;
  void RunModal(TSmProgressThread& thread) override;
  void End() override {}
  void Wake() override;
  void PostClose() override;
  void ShowText(const std::string& text) override;

 private:
  TextHandler onText_;
  const std::atomic<bool>* cancelFlag_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string caption_;
  bool wakePending_ = false;
  bool closePosted_ = false;
  bool cancelAsked_ = false;
  bool cancelled_ = false;
};

}  // namespace tallyra::reader
