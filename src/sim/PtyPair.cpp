/*
 * Sets up a pseudo-terminal pair for a simulated serial line: the constructor opens the master,
 * opens the slave once to put it in raw 9600-baud mode, optionally keeps that slave open and links
 * a path to it, and the destructor removes only a link still pointing at this slave. HangUp closes
 * both held descriptors, after which LineSpeed and SlaveInputPending report 0.
 */
#include "sim/PtyPair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "sim/LineSpeed.h"

namespace tallyra::sim {

namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void MakeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) Fail("tcgetattr on pseudo-terminal slave");
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // Reads block until at least one byte arrives, with no inter-byte timer.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, B9600);
  ::cfsetospeed(&tio, B9600);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) Fail("tcsetattr on pseudo-terminal slave");
}

// True when `path` is a symlink that points at `target`.
bool LinksTo(const std::string& path, const std::string& target) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
  // readlink does not terminate the buffer, so n gives the length.
  return n >= 0 && std::string(buffer, static_cast<std::size_t>(n)) == target;
}

}  // namespace

PtyPair::PtyPair(std::string linkPath, bool holdSlave) {
  master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master_.Valid()) Fail("posix_openpt");
  if (::grantpt(master_.Get()) != 0) Fail("grantpt");
  if (::unlockpt(master_.Get()) != 0) Fail("unlockpt");
  char name[128];
  if (::ptsname_r(master_.Get(), name, sizeof name) != 0) Fail("ptsname");
  slavePath_ = name;

  UniqueFd slave(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.Valid()) Fail("open pseudo-terminal slave");
  MakeRaw(slave.Get());
  // Without holdSlave this descriptor closes when the constructor returns, after the settings are
  // made.
  if (holdSlave) heldSlave_ = std::move(slave);

  if (!linkPath.empty()) {
    struct stat info{};
    if (::lstat(linkPath.c_str(), &info) == 0) {
      if (!S_ISLNK(info.st_mode)) {
        // lstat succeeded, so errno is set by hand for the thrown error.
        errno = EEXIST;
        Fail("pseudo-terminal link path exists and is no symlink");
      }
      ::unlink(linkPath.c_str());
    }
    if (::symlink(slavePath_.c_str(), linkPath.c_str()) != 0) Fail("symlink to pseudo-terminal");
    linkPath_ = std::move(linkPath);
  }
}

PtyPair::~PtyPair() {
  // Only our own link goes: another pair may have taken the name since.
  if (!linkPath_.empty() && LinksTo(linkPath_, slavePath_)) ::unlink(linkPath_.c_str());
}

std::uint32_t PtyPair::LineSpeed() const { return master_.Valid() ? LineSpeedOf(master_.Get()) : 0; }

int PtyPair::SlaveInputPending() const {
  int pending = 0;
  if (!heldSlave_.Valid() || ::ioctl(heldSlave_.Get(), TIOCINQ, &pending) != 0) return 0;
  return pending;
}

void PtyPair::HangUp() {
  heldSlave_.Reset();
  master_.Reset();
}

}  // namespace tallyra::sim
