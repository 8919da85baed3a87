// Raised when a received report has no display line: nothing between its
// first line (its name) and its last, or no line at all. Nothing is saved
// then.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyra::app {

class EEmptyReport final : public std::runtime_error {
 public:
  explicit EEmptyReport(const std::string& why) : std::runtime_error("The report holds no lines: " + why) {}
};

}  // namespace tallyra::app
