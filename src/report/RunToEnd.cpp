/*
 * Drives one report session to its end on the calling thread by pumping the owner's queue, since
 * the session's end arrives as posted calls. A scoped hook routes OnFinished into RunToEnd's
 * locals and is cleared on every return, the early ones included. Between waits the loop asks Stop
 * and checks the deadline, and frees the server itself when it gives up.
 */
#include "report/RunToEnd.h"

#include <algorithm>
#include <exception>

namespace tallyra::report {

namespace {

using Clock = std::chrono::steady_clock;

/// Points the session's OnFinished at `run` for as long as it lives: the
/// event must not outlive RunToEnd's result, which it writes.
class TFinishedHook final {
 public:
  TFinishedHook(TReportSession& session, TSessionRun& run, bool& finished) : session_(session) {
    // The lambda captures RunToEnd's locals by reference; the destructor clears it, so no later
    // call can write to them after RunToEnd has returned.
    session_.OnFinished = [&run, &finished](TReportSessionEnd end, const std::string& message) {
      run.End = end;
      run.Message = message;
      finished = true;
    };
  }
  ~TFinishedHook() { session_.OnFinished = nullptr; }
  TFinishedHook(const TFinishedHook&) = delete;
  TFinishedHook& operator=(const TFinishedHook&) = delete;

 private:
  TReportSession& session_;
};

}  // namespace

TSessionRun RunToEnd(TReportSession& session, support::TQueuedDispatcher& owner,
                     const TReportParameters& parameters, const TSessionRunLimits& limits) {
  TSessionRun run;
  bool finished = false;
  const TFinishedHook hook(session, run, finished);
  try {
    // False only for a session that runs already, which has its owner.
    if (!session.Start(parameters)) return {TSessionRunEnd::StartFailed, TReportSessionEnd::NoResponse, {}};
  } catch (const std::exception& error) {
    return {TSessionRunEnd::StartFailed, TReportSessionEnd::NoResponse, error.what()};
  }
  std::optional<Clock::time_point> deadline;
  // The bound is counted from Start's return, not from RunToEnd's entry.
  if (limits.Bound) deadline = Clock::now() + *limits.Bound;
  while (!finished) {
    if (limits.Stop && limits.Stop()) {
      session.FreeServer();
      return {TSessionRunEnd::Stopped, TReportSessionEnd::NoResponse, {}};
    }
    auto wait = limits.StopPoll;
    if (deadline) {
      // Rounded up, so 0.3 ms left means a 1 ms wait rather than an expired deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left <= std::chrono::milliseconds::zero()) {
        session.FreeServer();
        return {TSessionRunEnd::OutOfTime, TReportSessionEnd::NoResponse, {}};
      }
      // Each wait is at most StopPoll and never runs past the deadline, so with the default limits
      // Stop is asked again within 50 ms.
      wait = std::min(wait, left);
    }
    // A posted call run here may call OnFinished, which sets finished and ends the loop.
    owner.WaitAndRunOne(wait);
  }
  run.How = TSessionRunEnd::Finished;
  return run;
}

}  // namespace tallyra::report
