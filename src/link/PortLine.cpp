/*
 * Hands each port operation to a Line picked from the port's path. Open builds a LocalSerialLine
 * for a plain name, or a network line for a network port name, and keeps it in line_ only if that
 * line's own Open succeeds. Every other operation goes to line_ while it is open and reports EBADF
 * otherwise (-EBADF for Read). Each network line takes the connect time limit from a process-wide
 * atomic when it is built, so SetConnectTimeLimit only affects later opens.
 */
#include "link/PortLine.h"

#include <atomic>
#include <cerrno>

#include "link/LocalSerialLine.h"
#include "link/NetworkPortName.h"
#if !defined(_WIN32)
#include "link/NetRfc2217Line.h"
#include "link/NetTcpLine.h"
#endif

namespace tallyra::link {
namespace {

// Atomic so that tests can change the limit while other threads open ports. It starts at
// kConnectTimeLimit.
std::atomic<long long> connectTimeLimitMs{PortLine::kConnectTimeLimit.count()};

std::unique_ptr<Line> LineFor(const std::string& path) {
  if (!IsNetworkPortName(path)) return std::make_unique<LocalSerialLine>();
#if defined(_WIN32)
  return nullptr;  // network lines are built for POSIX systems only
#else
  const auto name = ParseNetworkPortName(path);
  // A malformed network name yields null here, and Open reports that as EINVAL.
  if (!name) return nullptr;
  const std::chrono::milliseconds limit(connectTimeLimitMs.load());
  if (name->Kind == TNetworkLineKind::Rfc2217) return std::make_unique<NetRfc2217Line>(*name, limit);
  // Any kind other than Rfc2217 gets a plain TCP line.
  return std::make_unique<NetTcpLine>(*name, limit);
#endif
}

}  // namespace

std::string PortLine::Path(std::string_view name) {
  if (IsNetworkPortName(name)) return std::string(name);
  return SerialPort::DevicePath(name);
}

bool PortLine::IsLineGone(int error) {
  return SerialPort::IsDeviceGone(error) || error == ECONNRESET || error == EPIPE || error == ECONNABORTED ||
         error == ETIMEDOUT || error == ENOTCONN || error == EHOSTUNREACH || error == ENETUNREACH ||
         error == ENETDOWN;
}

std::chrono::milliseconds PortLine::SetConnectTimeLimit(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(connectTimeLimitMs.exchange(limit.count()));
}

std::chrono::milliseconds PortLine::ConnectTimeLimit() {
  return std::chrono::milliseconds(connectTimeLimitMs.load());
}

PortError PortLine::Open(const std::string& path) {
  if (IsOpen()) return EBUSY;
  std::unique_ptr<Line> line = LineFor(path);
  if (!line) return EINVAL;
  // On failure the new line is discarded, so this object stays closed and a later Open can try
  // again.
  if (const PortError error = line->Open(path); error != 0) return error;
  line_ = std::move(line);
  return 0;
}

PortError PortLine::Configure(std::uint32_t baud) { return IsOpen() ? line_->Configure(baud) : EBADF; }

PortError PortLine::SetInputQueue(std::size_t bytes) { return IsOpen() ? line_->SetInputQueue(bytes) : EBADF; }

PortError PortLine::Purge(SerialPort::PurgeWhat what) { return IsOpen() ? line_->Purge(what) : EBADF; }

long PortLine::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  return IsOpen() ? line_->Read(buffer, max, timeoutMs) : -EBADF;
}

PortError PortLine::Write(const std::uint8_t* data, std::size_t size) {
  return IsOpen() ? line_->Write(data, size) : EBADF;
}

void PortLine::Close() {
  // Close runs on the line before reset whenever one is held, and line_ is empty afterwards.
  if (line_) line_->Close();
  line_.reset();
}

}  // namespace tallyra::link
