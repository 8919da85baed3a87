// Runs calls in the thread that owns an object. Work that ends in another
// thread is handed back through Post: the burn thread's final step and its
// progress, the report session's release and its time-out. The desktop
// program implements it with a queued call into its event loop; the
// command line and the tests with a TQueuedDispatcher that they drain
// themselves.
#pragma once

#include <functional>

namespace tallyra::support {

class IDispatcher {
 public:
  virtual ~IDispatcher() = default;
  /// Queues `call` to run later in the owner's thread and returns at once.
  /// Callable from any thread; never runs `call` inside Post.
  virtual void Post(std::function<void()> call) = 0;
};

}  // namespace tallyra::support
