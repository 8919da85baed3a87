// The answer timer of a report command: a thread that waits a fixed time
// and then calls OnTimeOut in its own thread, unless it was asked to stop
// first. Stopping never waits for the thread, so it is safe from any
// thread, also from the one that delivers the answer the timer guards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tallyra::report {

class TTimeToLive final {
 public:
  using TimeOutEvent = std::function<void()>;

  /// The time the ECR has to answer a report command.
  static constexpr std::chrono::milliseconds kAnswerTimeLimit{5000};

  /// Created suspended: the time runs from Start.
  explicit TTimeToLive(std::chrono::milliseconds limit = kAnswerTimeLimit);
  /// Asks the thread to stop and waits for it. Never destroy a timer from
  /// inside its own OnTimeOut.
  ~TTimeToLive();
  TTimeToLive(const TTimeToLive&) = delete;
  TTimeToLive& operator=(const TTimeToLive&) = delete;

  /// Called in the timer's thread when the time has run out without a
  /// stop. Set it before Start.
  TimeOutEvent OnTimeOut;

  /// Starts the thread; the deadline is now plus the limit. Later calls
  /// do nothing.
  void Start();
  /// Asks the thread to stop; it then ends without calling OnTimeOut
  /// (unless the call has begun already). Does not wait.
  void Stop();
  /// Ends the wait now as if the time had run out (the line the answer
  /// would come on has gone): OnTimeOut follows in the timer's thread, at
  /// once or as soon as the timer is started. Does nothing after a Stop.
  /// Does not wait.
  void Expire();
  /// Waits until the thread has ended. Not from inside OnTimeOut.
  void WaitFor();

  bool Started() const;
  /// True once the deadline has passed without a stop.
  bool TimedOut() const;
  std::chrono::milliseconds Limit() const { return limit_; }

 private:
  void Execute(std::chrono::steady_clock::time_point deadline);

  const std::chrono::milliseconds limit_;
  mutable std::mutex mutex_;
  std::condition_variable stopAsked_;
  bool started_ = false;
  bool stop_ = false;
  bool expire_ = false;
  bool timedOut_ = false;
  std::thread thread_;
};

}  // namespace tallyra::report
