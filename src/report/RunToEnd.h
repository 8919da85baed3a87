// Runs a report session to its end in the calling thread, for owners
// without an event loop: the command line and the tests. It starts the
// session and runs the calls the session posts to its queue (the release,
// the time-out) until OnFinished has come, the owner asks it to stop, or
// its time bound has passed. The desktop dialog ends a session the same
// way, through its event loop: the release and the time-out reach it as
// queued calls, and closing it frees the server.
//
// Threads: everything here runs in the calling thread, which is the
// session's owner; `owner` must be the queue the session was made with.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "report/ReportParameters.h"
#include "report/TReportSession.h"
#include "support/TQueuedDispatcher.h"

namespace tallyra::report {

/// How RunToEnd left the session.
enum class TSessionRunEnd {
  /// OnFinished came; End and Message tell how the session ended.
  Finished,
  /// Start raised an error (Message), or refused a session that runs
  /// already (no message); the session may still hold its server, which
  /// FreeServer or its destructor frees.
  StartFailed,
  /// Stop asked for the end; the server has been freed.
  Stopped,
  /// The time bound passed first; the server has been freed.
  OutOfTime,
};

struct TSessionRun {
  TSessionRunEnd How = TSessionRunEnd::Finished;
  /// With Finished: how the session ended.
  TReportSessionEnd End = TReportSessionEnd::NoResponse;
  /// With Finished and not Accepted, the message to show; with
  /// StartFailed, the error's text.
  std::string Message;

  bool Accepted() const { return How == TSessionRunEnd::Finished && End == TReportSessionEnd::Accepted; }
};

struct TSessionRunLimits {
  /// Asked before each wait for a posted call (an interrupt, for
  /// example); true ends the session with Stopped. Unset: never.
  std::function<bool()> Stop;
  /// The longest wait for a posted call between two questions to Stop.
  std::chrono::milliseconds StopPoll{50};
  /// The longest time from Start's return to the end; unset: no bound.
  std::optional<std::chrono::milliseconds> Bound;
};

/// Starts `session` for `parameters` (checked already) and runs it to its
/// end. OnFinished of the session is RunToEnd's own while it runs and
/// unset when it returns.
TSessionRun RunToEnd(TReportSession& session, support::TQueuedDispatcher& owner,
                     const TReportParameters& parameters, const TSessionRunLimits& limits = {});

}  // namespace tallyra::report
