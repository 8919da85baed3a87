#include "cli/Interrupt.h"

#include <windows.h>

#include "cli/ExitStatus.h"

namespace tallyra::cli {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<int> interruptCount{0};

// Runs in a thread of its own that the console starts. Ctrl-C, Ctrl-Break
// and closing the console window only raise the flag; returning TRUE keeps
// the process alive so that the read can cancel as it does on Linux. (For
// a closed window Windows ends the process a few seconds later anyway.)
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      interruptCount.fetch_add(1);
      interrupted.store(true);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void CatchInterrupts() {
  interrupted = false;
  interruptCount = 0;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

const std::atomic<bool>& InterruptFlag() { return interrupted; }

bool Interrupted() { return interrupted.load(); }

int InterruptCount() { return interruptCount.load(); }

int InterruptedExitStatus() { return kExitInterrupted; }

}  // namespace tallyra::cli
