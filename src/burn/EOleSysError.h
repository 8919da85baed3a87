// Raised when the burning component cannot be created or a call into it
// fails: the message of the failure and its 32-bit result code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tallyra::burn {

class EOleSysError final : public std::runtime_error {
 public:
  EOleSysError(const std::string& message, std::int32_t errorCode)
      : std::runtime_error(message), errorCode_(errorCode) {}
  std::int32_t ErrorCode() const { return errorCode_; }

 private:
  std::int32_t errorCode_;
};

}  // namespace tallyra::burn
