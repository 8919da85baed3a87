// Raised by the CD burning components: a wrong owner, a creation that
// cannot go on, or a broken assertion. Carries only its message text.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyra::burn {

class EBurnError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tallyra::burn
