// The tick clock of the fuzz programs: virtual, moved on by the scripted
// line. Sleep moves it on too instead of sleeping.
#include <atomic>

#include "ScriptedLine.h"
#include "support/Ticks.h"

namespace tallyra::fuzz {
namespace {

std::atomic<std::uint32_t>& Clock() {
  static std::atomic<std::uint32_t> now{1000};
  return now;
}

}  // namespace

std::uint32_t VirtualNow() { return Clock().load(); }
void AdvanceVirtualClock(std::uint32_t ms) { Clock().fetch_add(ms); }

}  // namespace tallyra::fuzz

namespace tallyra::support {

std::uint32_t GetTickCount() { return fuzz::VirtualNow(); }
void Sleep(std::uint32_t ms) { fuzz::AdvanceVirtualClock(ms); }

}  // namespace tallyra::support
