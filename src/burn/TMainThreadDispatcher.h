// Runs calls in the program's main thread. The burn thread hands its final
// step to one: the desktop program implements it with a queued call into
// its event loop, the command line and the tests with a TQueuedDispatcher
// that they drain themselves.
#pragma once

#include <functional>

namespace tallyra::burn {

class TMainThreadDispatcher {
 public:
  virtual ~TMainThreadDispatcher() = default;
  /// Queues `call` to run in the main thread later; returns at once.
  /// Callable from any thread.
  virtual void Post(std::function<void()> call) = 0;
};

}  // namespace tallyra::burn
