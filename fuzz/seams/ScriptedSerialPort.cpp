// The serial port layer of the fuzz programs: the same class as
// src/link/SerialPort.h, served by the scripted line of ScriptedLine.h
// instead of a device. Reads deliver the scripted bursts and move the
// virtual clock on by their time-out when nothing is there; writes are
// recorded.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "ScriptedLine.h"
#include "link/SerialPort.h"

namespace tallyra::fuzz {
namespace {

// The state that every SerialPort reads from and writes to: the scripted bursts, the position of
// the next byte in them, the bytes written, and the number of opens still to fail.
struct Line {
  std::mutex lock;
  std::vector<Burst> bursts;
  std::size_t burst = 0;
  std::size_t offset = 0;
  Delivery delivery = Delivery::AfterWrite;
  bool endWithError = false;
  std::string written;
  int failOpens = 0;
};

// A function-local static, so the state exists on first use whatever the order in which statics
// are set up.
Line& TheLine() {
  static Line line;
  return line;
}

}  // namespace

void ScriptLine(std::vector<Burst> bursts, Delivery delivery, bool endWithError) {
  Line& line = TheLine();
  std::lock_guard guard(line.lock);
  line.bursts = std::move(bursts);
  line.burst = 0;
  line.offset = 0;
  line.delivery = delivery;
  line.endWithError = endWithError;
  line.written.clear();
}

std::string WrittenBytes() {
  Line& line = TheLine();
  std::lock_guard guard(line.lock);
  return line.written;
}

void FailNextOpens(int count) {
  Line& line = TheLine();
  std::lock_guard guard(line.lock);
  line.failOpens = count;
}

}  // namespace tallyra::fuzz

namespace tallyra::link {

using fuzz::AdvanceVirtualClock;
using fuzz::TheLine;

// The destructor only resets the open mark; no device is involved.
SerialPort::~SerialPort() { Close(); }

// "ttyFUZZ" becomes "/dev/ttyFUZZ"; a name starting with '/' is kept, and an empty name becomes
// "/dev/".
std::string SerialPort::DevicePath(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  return "/dev/" + std::string(name);
}

// The path is ignored. A port that is already open gives EBUSY, and each open while failOpens is
// above 0 uses up one failure. Opening does not move the script, so a port opened again reads on
// from where it stopped.
PortError SerialPort::Open(const std::string& /*path*/) {
  if (IsOpen()) return EBUSY;
  fuzz::Line& line = TheLine();
  std::lock_guard guard(line.lock);
  if (line.failOpens > 0) {
    --line.failOpens;
    return ENOENT;
  }
  fd_ = 1;  // stands for "open"; never used as a descriptor
  return 0;
}

PortError SerialPort::Configure(std::uint32_t baud) {
  if (!IsOpen()) return EBADF;
  return baud == 0 ? EINVAL : 0;
}

PortError SerialPort::SetInputQueue(std::size_t) { return IsOpen() ? 0 : EBADF; }

PortError SerialPort::Purge(PurgeWhat) { return IsOpen() ? 0 : EBADF; }

// Returns the number of bytes copied, 0 after a time-out with nothing there, or a negative errno.
long SerialPort::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  if (!IsOpen()) return -EBADF;
  if (max == 0) return 0;
  const auto timeout = static_cast<std::uint32_t>(std::max(timeoutMs, 0));
  fuzz::Line& line = TheLine();
  std::lock_guard guard(line.lock);
  // Until something has been written, an AfterWrite script only lets reads time out on the virtual
  // clock.
  if (line.delivery == fuzz::Delivery::AfterWrite && line.written.empty()) {
    AdvanceVirtualClock(timeout);
    return 0;
  }
  while (line.burst < line.bursts.size()) {
    fuzz::Burst& burst = line.bursts[line.burst];
    // The gap is spent across reads by their time-outs; a gap of 250 with 100 ms reads returns 0
    // twice, then waits 50 and delivers.
    if (burst.gapMs > 0) {
      const std::uint32_t waited = std::min(burst.gapMs, timeout);
      AdvanceVirtualClock(waited);
      burst.gapMs -= waited;
      if (burst.gapMs > 0) return 0;
    }
    if (line.offset < burst.bytes.size()) {
      // Bytes from one burst only, at most max; the rest stays for the next read.
      const std::size_t n = std::min(max, burst.bytes.size() - line.offset);
      std::memcpy(buffer, burst.bytes.data() + line.offset, n);
      line.offset += n;
      return static_cast<long>(n);
    }
    // Used-up and empty bursts are passed over in the same read.
    ++line.burst;
    line.offset = 0;
  }
  // With endWithError, every read after the last burst fails with EIO.
  if (line.endWithError) return -EIO;
  AdvanceVirtualClock(timeout);
  return 0;
}

// Only records the bytes; they never change what later reads deliver.
PortError SerialPort::Write(const std::uint8_t* data, std::size_t size) {
  if (!IsOpen()) return EBADF;
  fuzz::Line& line = TheLine();
  std::lock_guard guard(line.lock);
  line.written.append(reinterpret_cast<const char*>(data), size);
  return 0;
}

// Nothing is buffered, so a drain only checks that the port is open.
PortError SerialPort::Drain() { return IsOpen() ? 0 : EBADF; }

// No descriptor is closed; only fd_ is reset.
void SerialPort::Close() { fd_ = -1; }

// The EIO that a read reports at the end of an endWithError script is one of these three.
bool SerialPort::IsDeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

}  // namespace tallyra::link
