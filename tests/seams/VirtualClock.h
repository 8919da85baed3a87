// The virtual clock of the programs that run the link on virtual time (the
// window tests, the fuzz programs). They are linked with VirtualTicks.cpp
// in place of src/support/Ticks.cpp: support::GetTickCount reads this
// clock and support::Sleep moves it on instead of sleeping. Their lines
// move it on too, by a read's time-out when nothing comes, so every
// protocol window passes at once and exactly, whatever the scheduling.
#pragma once

#include <cstdint>

namespace tallyra::seams {

/// The virtual clock in ms.
std::uint32_t VirtualNow();
void AdvanceVirtualClock(std::uint32_t ms);

}  // namespace tallyra::seams
