// Raised when a list is asked for an item it does not have; the message is
// "List index out of bounds (%d)" with the index asked for.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyra::app {

class EListError final : public std::runtime_error {
 public:
  explicit EListError(int index)
      : std::runtime_error("List index out of bounds (" + std::to_string(index) + ")"), index_(index) {}
  int Index() const { return index_; }

 private:
  int index_;
};

}  // namespace tallyra::app
