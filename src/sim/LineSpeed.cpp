#include "sim/LineSpeed.h"

// The kernel's own termios2, which carries any rate as a number; kept to
// this file, as it does not mix with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tallyra::sim {

std::uint32_t LineSpeedOf(int masterFd) {
  struct termios2 settings {};
  if (masterFd < 0 || ::ioctl(masterFd, TCGETS2, &settings) != 0) return 0;
  return settings.c_ospeed;
}

}  // namespace tallyra::sim
