// An amount of money: a signed 64-bit count of ten-thousandths, so four
// decimal places held exactly.
#pragma once

#include <compare>
#include <cstdint>

namespace tallyra::support {

struct Currency {
  static constexpr std::int64_t kScale = 10'000;

  /// The amount times 10,000.
  std::int64_t Scaled = 0;

  static constexpr Currency FromScaled(std::int64_t scaled) { return Currency{scaled}; }
  constexpr double ToDouble() const { return static_cast<double>(Scaled) / kScale; }

  friend constexpr auto operator<=>(const Currency&, const Currency&) = default;
};

}  // namespace tallyra::support
