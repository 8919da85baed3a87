/*
 * Signal handlers that only record, in lock-free atomics, that an interrupt arrived: the flag, the
 * count and the first signal number.
 */
#include "cli/Interrupt.h"

#include <csignal>

namespace tallyra::cli {

namespace {

std::atomic<bool> interrupted{false};
// The handler may touch only lock-free atomics, so these asserts stop the build on a platform
// where they would take a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<int> interruptCount{0};
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) {
  int none = 0;
  // Only the first signal is kept: the exchange succeeds only while the value is still 0.
  firstSignal.compare_exchange_strong(none, signal);
  interruptCount.fetch_add(1);
  interrupted.store(true);
}

}  // namespace

void CatchInterrupts() {
  interrupted = false;
  interruptCount = 0;
  firstSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal broke off, so waits go on until the flag is
  // checked.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

const std::atomic<bool>& InterruptFlag() { return interrupted; }

bool Interrupted() { return interrupted.load(); }

int InterruptCount() { return interruptCount.load(); }

int InterruptedExitStatus() {
  const int signal = firstSignal.load();
  // With SIGTERM first the status is 128 + SIGTERM. With no signal yet it falls back to 128 +
  // SIGINT, which is 130.
  return 128 + (signal != 0 ? signal : SIGINT);
}

}  // namespace tallyra::cli
