// The line settings a port had before this program configured it, kept
// exactly as the kernel holds them (speeds included, also those without a
// Bxxx constant), so that closing can put them back.
#pragma once

#include <array>
#include <cstddef>

#include "link/NativeHandle.h"

namespace tallyra::link {

class SavedLineSettings final {
 public:
  /// Reads the settings of the open device `port`. 0 or errno; on
  /// failure nothing is held.
  int Save(NativeHandle port);
  /// Applies the held settings to `port` once its output has left the line
  /// (the change must not catch bytes still being sent). Nothing held:
  /// nothing to do, 0. Otherwise 0 or errno.
  int Restore(NativeHandle port) const;
  void Forget() { held_ = false; }

 private:
  // Room for the kernel's termios2; its size is checked where it is known.
  alignas(8) std::array<unsigned char, 64> bytes_{};
  bool held_ = false;
};

}  // namespace tallyra::link
