// Kept apart from the rest of the port layer: the kernel's termios2
// header cannot be included together with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>

namespace tallyra::link {

// Only these twenty rates have constants. Any other rate, such as 14400, returns 0, and
// SerialPort::Configure then sets B38400 before calling SetCustomSpeed.
speed_t StandardSpeed(std::uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

// Reads the current termios2 and replaces the CBAUD bits with BOTHER, so the kernel takes c_ispeed
// and c_ospeed as plain numbers. For example, 14400 is stored as 14400 in both. The call must come
// after tcsetattr, or that call would set the rate back.
int SetCustomSpeed(int fd, std::uint32_t baud) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
}

}  // namespace tallyra::link
