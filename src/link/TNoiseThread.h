// The companion thread of TSimpleComObject: while it runs, it sends the
// noise message whenever the line has been idle for a while, so that the
// ECRs see a live line between exchanges. It is created stopped; Start
// and Stop switch it between running and suspended, and destruction ends
// it and waits for it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tallyra::link {

class TSimpleComObject;

class TNoiseThread final {
 public:
  /// Starts the thread in the stopped (suspended) state, bound to `com`.
  explicit TNoiseThread(TSimpleComObject& com);
  /// Asks the thread to terminate, wakes it if suspended, and waits for it.
  ~TNoiseThread();
  TNoiseThread(const TNoiseThread&) = delete;
  TNoiseThread& operator=(const TNoiseThread&) = delete;

  /// Clears StopRequested and resumes the thread if it has suspended itself.
  void Start();
  /// Sets StopRequested: the thread suspends itself after its current sleep.
  void Stop();

  bool StopRequested() const;

  TSimpleComObject& Com;

 private:
  void Execute();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = true;
  bool terminated_ = false;
  std::thread thread_;  // last: runs only once the members above exist
};

}  // namespace tallyra::link
