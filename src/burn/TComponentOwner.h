// The owner of a non-visual component. The shell burner may only be owned
// by a form; the desktop program's main window implements this for
// itself, the command line and the tests with TPlainOwner.
#pragma once

#include <cstdint>

namespace tallyra::burn {

class TComponentOwner {
 public:
  virtual ~TComponentOwner() = default;
  /// True when the owner is a form (a top-level window).
  virtual bool IsForm() const = 0;
  /// The owner's window handle, handed to the burning service. Read in
  /// the main thread only.
  virtual std::intptr_t WindowHandle() const = 0;
};

/// An owner described by two values.
class TPlainOwner final : public TComponentOwner {
 public:
  TPlainOwner(bool isForm, std::intptr_t windowHandle) : isForm_(isForm), windowHandle_(windowHandle) {}
  bool IsForm() const override { return isForm_; }
  std::intptr_t WindowHandle() const override { return windowHandle_; }

 private:
  bool isForm_;
  std::intptr_t windowHandle_;
};

}  // namespace tallyra::burn
