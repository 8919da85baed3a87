// Ctrl-C (SIGINT), SIGTERM, SIGHUP (the terminal was closed) and SIGQUIT
// only raise a flag; the program looks at it where it waits, and cancels
// what it is doing as the desktop program's Cancel button would: the port
// is released with its earlier settings, temporary files are removed, and
// a save under way completes first.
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
/// The exit status of a command ended by an interrupt: 128 + the number of
/// the first signal that came (130 for Ctrl-C).
int InterruptedExitStatus();

}  // namespace tallyra::cli
