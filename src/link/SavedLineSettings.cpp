// Kept apart from the rest of the port layer: the kernel's termios2
// header cannot be included together with <termios.h>.
#include "link/SavedLineSettings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace tallyra::link {

static_assert(sizeof(struct termios2) <= 64, "termios2 does not fit the saved settings");

int SavedLineSettings::Save(NativeHandle port) {
  struct termios2 tio {};
  held_ = false;
  if (::ioctl(port.Descriptor(), TCGETS2, &tio) != 0) return errno;
  std::memcpy(bytes_.data(), &tio, sizeof tio);
  held_ = true;
  return 0;
}

int SavedLineSettings::Restore(NativeHandle port) const {
  if (!held_) return 0;
  struct termios2 tio {};
  std::memcpy(&tio, bytes_.data(), sizeof tio);
  // TCSETSW2: applied once the output queue has been sent.
  if (::ioctl(port.Descriptor(), TCSETSW2, &tio) != 0) return errno;
  return 0;
}

}  // namespace tallyra::link
