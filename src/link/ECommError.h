// The exception for serial port failures: the message text, and the
// system's error number where one caused it.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyra::link {

class ECommError : public std::runtime_error {
 public:
  /// `systemError`: the errno value behind the failure, 0 when none.
  explicit ECommError(const std::string& message, int systemError = 0)
      : std::runtime_error(message), SystemError(systemError) {}
  int SystemError;
};

}  // namespace tallyra::link
