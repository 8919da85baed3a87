// The tick clock of the programs on virtual time: moved on by their lines
// and by Sleep, never by the real clock.
#include <atomic>

#include "seams/VirtualClock.h"
#include "support/Ticks.h"

namespace tallyra::seams {
namespace {

std::atomic<std::uint32_t>& Clock() {
  static std::atomic<std::uint32_t> now{1000};
  return now;
}

}  // namespace

std::uint32_t VirtualNow() { return Clock().load(); }
void AdvanceVirtualClock(std::uint32_t ms) { Clock().fetch_add(ms); }

}  // namespace tallyra::seams

namespace tallyra::support {

std::uint32_t GetTickCount() { return seams::VirtualNow(); }
void Sleep(std::uint32_t ms) { seams::AdvanceVirtualClock(ms); }

}  // namespace tallyra::support
