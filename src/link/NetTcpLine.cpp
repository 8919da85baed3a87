#include "link/NetTcpLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tallyra::link {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex takenLock;
std::set<std::string>& TakenLines() {
  static std::set<std::string> taken;
  return taken;
}

// How often a wait of the opening asks whether it is cancelled.
constexpr auto kCancelPoll = std::chrono::milliseconds(50);
// Keep-alive on a quiet connection: the first probe after 5 s, then every
// 2 s; after 3 unanswered probes (about 11 s) the connection counts as
// broken and reads fail with ETIMEDOUT.
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 2;
constexpr int kKeepAliveProbes = 3;

int MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// poll() on one descriptor until `end`, through signals; with a `cancel`,
// in steps that ask it (-ECANCELED once it says so). Result as poll's,
// -errno on failure.
int PollUntil(int fd, short events, Clock::time_point end, short& revents,
              const std::function<bool()>& cancel = {}) {
  for (;;) {
    if (cancel && cancel()) return -ECANCELED;
    int wait = MillisecondsLeft(end);
    const bool stepped = cancel && wait > kCancelPoll.count();
    if (stepped) wait = static_cast<int>(kCancelPoll.count());
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, wait);
    if (n > 0 || (n == 0 && !stepped)) {
      revents = p.revents;
      return n;
    }
    if (n < 0 && errno != EINTR) return -errno;
  }
}

void KeepAlive(int fd) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleS, sizeof kKeepAliveIdleS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalS, sizeof kKeepAliveIntervalS);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
}

// One connect attempt to one address, bounded by `end` and `cancel`. The
// connected descriptor, or -errno.
int ConnectTo(const THostAddress& address, Clock::time_point end, const std::function<bool()>& cancel) {
  const int fd = ::socket(address.Family, address.SocketType | SOCK_NONBLOCK | SOCK_CLOEXEC, address.Protocol);
  if (fd < 0) return -errno;
  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.Address), address.Size) != 0) {
    error = errno;
    if (error == EINPROGRESS || error == EINTR) {
      short revents = 0;
      const int ready = PollUntil(fd, POLLOUT, end, revents, cancel);
      if (ready < 0) {
        error = -ready;
      } else if (ready == 0) {
        error = ETIMEDOUT;
      } else {
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      }
    }
  }
  if (error != 0) {
    ::close(fd);
    return -error;
  }
  // Protocol messages are a few bytes each and their answers are awaited
  // within tens of milliseconds: no coalescing of small writes.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  KeepAlive(fd);
  return fd;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

NetTcpLine::NetTcpLine(TNetworkPortName name, const LineLimits& limits, HostResolver resolve)
    : name_(std::move(name)),
      key_(LowerCase(name_.Host) + ":" + std::to_string(name_.Port)),
      limits_(limits),
      resolve_(std::move(resolve)) {}

NetTcpLine::~NetTcpLine() { NetTcpLine::Close(); }

PortError NetTcpLine::Open() {
  if (IsOpen()) return EBUSY;
  {
    std::lock_guard guard(takenLock);
    if (!TakenLines().insert(key_).second) return EBUSY;
  }
  const Clock::time_point started = Clock::now();
  const Clock::time_point end = started + limits_.Connect;
  const THostLookupResult found = LookUpHost(name_.Host, name_.Port, end, limits_.Cancel, resolve_);
  int error = found.Error;
  if (error == 0) {
    error = ECONNREFUSED;
    for (const THostAddress& address : found.Addresses) {
      const int fd = ConnectTo(address, end, limits_.Cancel);
      if (fd >= 0) {
        fd_ = fd;
        error = 0;
        break;
      }
      error = -fd;
      if (error == ECANCELED || Clock::now() >= end) break;
    }
  }
  if (error != 0) {
    std::lock_guard guard(takenLock);
    TakenLines().erase(key_);
    return error;
  }
  failure_ = 0;
  connectedAt_ = Clock::now();
  roundTripMs_ = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(connectedAt_ - started).count());
  opening_ = true;
  openDeadline_ = end;
  return 0;
}

Clock::time_point NetTcpLine::AnswerDeadline() const {
  return opening_ ? openDeadline_ : Clock::now() + limits_.Negotiation;
}

PortError NetTcpLine::Configure(std::uint32_t baud) {
  if (!IsOpen()) return EBADF;
  return baud == 0 ? EINVAL : 0;
}

PortError NetTcpLine::SetInputQueue(std::size_t /*bytes*/) { return IsOpen() ? 0 : EBADF; }

PortError NetTcpLine::Purge(PurgeWhat what) {
  if (!IsOpen()) return EBADF;
  if (what == PurgeWhat::Output) return 0;
  std::uint8_t waiting[4096];
  for (;;) {
    const long n = ReadRaw(waiting, sizeof waiting, 0);
    if (n <= 0) return 0;  // a broken connection shows at the next read
  }
}

long NetTcpLine::ReadRaw(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  if (!IsOpen()) return -EBADF;
  if (failure_ != 0) return -failure_;
  if (max == 0) return 0;
  short revents = 0;
  const int ready = PollUntil(fd_, POLLIN, Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)), revents);
  if (ready < 0) return ready;
  if (ready == 0) return 0;
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, max, MSG_DONTWAIT);
    if (n > 0) return static_cast<long>(n);
    if (n == 0) {
      // The server closed the connection: the line is gone.
      failure_ = ClosedByServer(ECONNRESET);
      return -failure_;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    failure_ = ClosedByServer(errno);
    return -failure_;
  }
}

int NetTcpLine::ClosedByServer(int error) const {
  // A close (or a reset, when this program's last bytes were still
  // unread) at once after accepting: the server did not want this client.
  const bool closed = error == ECONNRESET || error == EPIPE;
  return closed && Clock::now() - connectedAt_ < limits_.TurnedAwayWithin ? EUSERS : error;
}

long NetTcpLine::ReadAnswer(std::uint8_t* buffer, std::size_t max, Clock::time_point end) {
  if (!IsOpen()) return -EBADF;
  if (failure_ != 0) return -failure_;
  if (limits_.Cancel) {
    short revents = 0;
    const int ready = PollUntil(fd_, POLLIN, end, revents, limits_.Cancel);
    if (ready <= 0) return ready;
  }
  return ReadRaw(buffer, max, MillisecondsLeft(end));
}

long NetTcpLine::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  return ReadRaw(buffer, max, timeoutMs);
}

PortError NetTcpLine::WriteRaw(const std::uint8_t* data, std::size_t size) {
  if (!IsOpen()) return EBADF;
  if (failure_ != 0) return failure_;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd_, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      failure_ = ClosedByServer(errno);
      return failure_;
    }
    short revents = 0;
    const int ready = PollUntil(fd_, POLLOUT, Clock::now() + limits_.WriteStall, revents);
    if (ready < 0) return -ready;
    if (ready == 0) return ETIMEDOUT;
  }
  return 0;
}

PortError NetTcpLine::Write(const std::uint8_t* data, std::size_t size) { return WriteRaw(data, size); }

void NetTcpLine::Close() {
  if (!IsOpen()) return;
  // Closing with unread bytes would reset the connection and could throw
  // away what was written last (a free message); so read them off first
  // and end the sending side in order. A server that keeps flooding the
  // connection is not read to its end.
  std::uint8_t unread[4096];
  for (int reads = 0; reads < 64 && ::recv(fd_, unread, sizeof unread, MSG_DONTWAIT) > 0; ++reads) {
  }
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
  fd_ = -1;
  opening_ = false;
  std::lock_guard guard(takenLock);
  TakenLines().erase(key_);
}

}  // namespace tallyra::link
