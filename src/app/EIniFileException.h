// Raised when a settings file cannot be written; the message is
// "Unable to write to %s" with the file's path.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyra::app {

class EIniFileException final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tallyra::app
