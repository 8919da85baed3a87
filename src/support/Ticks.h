// Millisecond tick count of a monotonic clock, wrapping modulo 2^32.
#pragma once

#include <cstdint>

namespace tallyra::support {

/// Milliseconds since an arbitrary start, from a monotonic clock.
std::uint32_t GetTickCount();

/// True when `now` is past `start` + `limit` (equal is not late), with
/// tick arithmetic modulo 2^32 so that the counter's wrap does no harm.
inline bool TickPassed(std::uint32_t now, std::uint32_t start, std::uint32_t limit) {
  return static_cast<std::uint32_t>(now - start) > limit;
}

/// Sleeps for `ms` milliseconds.
void Sleep(std::uint32_t ms);

}  // namespace tallyra::support
