#include "link/SerialPort.h"

#include "link/SerialPortSpeed.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tallyra::link {

namespace {

int PollFor(int fd, short events, int timeoutMs, short& revents) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd, events, 0};
    int left = timeoutMs < 0 ? -1
               : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - Clock::now()).count());
    if (timeoutMs >= 0 && left < 0) left = 0;
    const int n = ::poll(&p, 1, left);
    if (n >= 0) {
      revents = p.revents;
      return n;
    }
    if (errno != EINTR) return -errno;
  }
}

}  // namespace

SerialPort::SerialPort(const LineLimits& limits) : writeStall_(limits.WriteStall) {}

SerialPort::~SerialPort() { Close(); }

std::string SerialPort::DevicePath(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  if (name.size() > 3 && (name.substr(0, 3) == "COM" || name.substr(0, 3) == "com")) {
    unsigned long n = 0;
    bool digits = true;
    for (char c : name.substr(3)) {
      if (c < '0' || c > '9' || n > 100000) {
        digits = false;
        break;
      }
      n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (digits && n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
  }
  return "/dev/" + std::string(name);
}

PortError SerialPort::Open(const std::string& path) {
  if (IsOpen()) return EBUSY;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (!::isatty(fd)) {
    ::close(fd);
    return ENOTTY;
  }
  // Another holder of the device (another program, or another object of
  // ours) keeps the lock: the port is taken.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return error;
  }
  // The open has raised DTR and RTS. RTS goes off at once, now that the
  // device is known to be ours (not earlier: another holder's lines are
  // not ours to touch). A pseudo-terminal has no modem lines.
  int rts = TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &rts);
  // Keep out openers that do not lock. Root may pass through this, which
  // is why the lock above comes first.
  ::ioctl(fd, TIOCEXCL);
  // What Close puts back. A device whose settings cannot be read is used
  // all the same; it is then left as this program set it.
  before_.Save(NativeHandle::FromDescriptor(fd));
  handle_ = NativeHandle::FromDescriptor(fd);
  return 0;
}

PortError SerialPort::Configure(std::uint32_t baud) {
  if (!IsOpen()) return EBADF;
  if (baud == 0) return EINVAL;
  termios tio{};
  if (::tcgetattr(handle_.Descriptor(), &tio) != 0) return errno;
  ::cfmakeraw(&tio);
  // HUPCL stays as the port has it: it decides what DTR does when the
  // port closes (or this program ends without closing it).
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNBRK | BRKINT |
                                        PARMRK | ICRNL | INLCR | IGNCR);
  tio.c_iflag |= IGNPAR;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t standard = StandardSpeed(baud);
  const speed_t speed = standard != 0 ? standard : B38400;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(handle_.Descriptor(), TCSANOW, &tio) != 0) return errno;
  if (standard == 0) {
    if (const int error = SetCustomSpeed(handle_.Descriptor(), baud); error != 0) return error;
  }
  // DTR held on, RTS held off. A pseudo-terminal has no modem lines and
  // refuses these requests; that is not an error.
  int dtr = TIOCM_DTR;
  int rts = TIOCM_RTS;
  ::ioctl(handle_.Descriptor(), TIOCMBIS, &dtr);
  ::ioctl(handle_.Descriptor(), TIOCMBIC, &rts);
  return 0;
}

PortError SerialPort::SetInputQueue(std::size_t /*bytes*/) { return IsOpen() ? 0 : EBADF; }

PortError SerialPort::Purge(PurgeWhat what) {
  if (!IsOpen()) return EBADF;
  const int queue = what == PurgeWhat::Input ? TCIFLUSH : what == PurgeWhat::Output ? TCOFLUSH : TCIOFLUSH;
  return ::tcflush(handle_.Descriptor(), queue) == 0 ? 0 : errno;
}

long SerialPort::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  if (!IsOpen()) return -EBADF;
  if (max == 0) return 0;
  short revents = 0;
  const int ready = PollFor(handle_.Descriptor(), POLLIN, timeoutMs < 0 ? 0 : timeoutMs, revents);
  if (ready < 0) return ready;
  if (ready == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(handle_.Descriptor(), buffer, max);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) {
      // Readable but nothing to read: the other end has hung up.
      return (revents & (POLLHUP | POLLERR)) != 0 ? -EIO : 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -errno;
  }
}

PortError SerialPort::Write(const std::uint8_t* data, std::size_t size) {
  if (!IsOpen()) return EBADF;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(handle_.Descriptor(), data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno;
    short revents = 0;
    const int ready = PollFor(handle_.Descriptor(), POLLOUT, static_cast<int>(writeStall_.count()), revents);
    if (ready < 0) return -ready;
    if (ready == 0) return ETIMEDOUT;
    if ((revents & POLLOUT) == 0 && (revents & (POLLHUP | POLLERR)) != 0) return EIO;
  }
  return 0;
}

PortError SerialPort::Drain() {
  if (!IsOpen()) return EBADF;
  for (;;) {
    if (::tcdrain(handle_.Descriptor()) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

void SerialPort::Close() {
  if (!IsOpen()) return;
  // The output leaves the line first: a free message must not go out at
  // the old settings' speed, nor be cut short by the close. A device that
  // has gone fails at once, which does not matter here.
  Drain();
  before_.Restore(handle_);
  before_.Forget();
  // The exclusive flag belongs to the terminal, not to this descriptor:
  // clear it, or the next open (ours, after a reopen) would be refused
  // while anyone else still holds the device.
  ::ioctl(handle_.Descriptor(), TIOCNXCL);
  ::close(handle_.Descriptor());
  handle_ = {};
}

bool SerialPort::IsDeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

}  // namespace tallyra::link
