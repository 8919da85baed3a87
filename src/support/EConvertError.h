// Raised when a text cannot be read as a number; the message names the text.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyra::support {

class EConvertError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tallyra::support
