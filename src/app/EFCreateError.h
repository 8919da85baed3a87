// Raised when a file cannot be created or written; the message names the
// file and the operating system's reason.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyra::app {

class EFCreateError final : public std::runtime_error {
 public:
  EFCreateError(const std::string& message, int error) : std::runtime_error(message), error_(error) {}
  /// The errno value of the failure.
  int Error() const { return error_; }

 private:
  int error_;
};

}  // namespace tallyra::app
