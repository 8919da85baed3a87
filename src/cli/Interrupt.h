// Ctrl-C (SIGINT) and SIGTERM only raise a flag; the program looks at it
// where it waits, and cancels what it is doing as the desktop program's
// Cancel button would.
#pragma once

#include <atomic>

namespace tallyra::cli {

/// Installs the handlers; the flag starts cleared.
void CatchInterrupts();
/// Set once an interrupt has arrived.
const std::atomic<bool>& InterruptFlag();
bool Interrupted();
/// How many interrupts have arrived (a second one ends a wait at once).
int InterruptCount();

}  // namespace tallyra::cli
