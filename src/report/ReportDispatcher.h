// Runs the report session's calls in its owner's thread: the end of a
// session (the released SET, the time-out) is decided on the server's or
// the timer's thread and handed over through Post. The desktop dialog
// implements it with a queued call into its event loop, the command line
// with a queue that its main thread drains.
#pragma once

#include <functional>

namespace tallyra::report {

class IReportDispatcher {
 public:
  virtual ~IReportDispatcher() = default;
  /// Queues `call` to run later in the owner's thread and returns at once.
  /// Callable from any thread; never runs `call` inside Post.
  virtual void Post(std::function<void()> call) = 0;
};

}  // namespace tallyra::report
