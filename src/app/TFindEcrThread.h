// The search for an ECR as a progress thread: the ECR detector scans the
// given ports (in their order, stopping at the first ECR that answers)
// in the worker thread, and each try is published as a status text, so
// the desktop program runs it under its progress window.
//
// Threads: DoWork runs the scan in the worker thread; TryingText runs
// there too, once before each try. Cancel may come from any thread (the
// progress window calls it in the GUI thread): it sets the detector's
// cancel flag, so the scan ends before its next try, and the thread's
// terminated flag. Result is read by the caller after the thread has
// ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/EcrDetector.h"
#include "reader/TSmProgressThread.h"

namespace tallyra::app {

class TFindEcrThread final : public reader::TSmProgressThread {
 public:
  /// The status text of one try.
  using TryingTextEvent = std::function<std::string(const std::string& port, std::int32_t speed)>;

  /// Created suspended; `ports` are tried in this order for ECR `ecr`.
  explicit TFindEcrThread(std::vector<std::string> ports, int ecr = 1);
  ~TFindEcrThread() override;

  /// Unset: "Trying PORT at SPEED ...".
  TryingTextEvent TryingText;

  void Cancel() override;

  const std::vector<std::string>& Ports() const { return ports_; }
  /// What the scan found; valid once the thread has ended.
  const link::TDetectResult& Result() const { return result_; }

 protected:
  void DoWork() override;

 private:
  std::vector<std::string> ports_;
  link::TEcrDetector detector_;
  std::atomic<bool> cancel_{false};
  link::TDetectResult result_;
};

}  // namespace tallyra::app
