// The exception for serial port failures; it carries a message text only.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyra::link {

class ECommError : public std::runtime_error {
 public:
  explicit ECommError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tallyra::link
