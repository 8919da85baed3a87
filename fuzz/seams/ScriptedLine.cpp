// The lines of the fuzz programs, served by the script of ScriptedLine.h
// instead of a device. Reads deliver the scripted bursts and move the
// virtual clock on by their time-out when nothing is there; writes are
// recorded.
#include "ScriptedLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tallyra::fuzz {
namespace {

// The one state behind every line the factory opens. burst and offset point at the next byte to
// deliver, written collects every Write, and failOpens counts down in the factory.
struct Script {
  std::mutex lock;
  std::vector<Burst> bursts;
  std::size_t burst = 0;
  std::size_t offset = 0;
  Delivery delivery = Delivery::AfterWrite;
  bool endWithError = false;
  std::string written;
  int failOpens = 0;
};

// A function-local static, so the script exists on first use whatever the order in which the
// program's statics are set up.
Script& TheScript() {
  static Script script;
  return script;
}

class ScriptedLine final : public link::Line {
 public:
  // A closed line gives EBADF; an open one accepts any baud rate but 0.
  link::PortError Configure(std::uint32_t baud) override {
    if (!open_) return EBADF;
    return baud == 0 ? EINVAL : 0;
  }
  link::PortError SetInputQueue(std::size_t) override { return open_ ? 0 : EBADF; }
  link::PortError Purge(PurgeWhat) override { return open_ ? 0 : EBADF; }
  long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) override;
  link::PortError Write(const std::uint8_t* data, std::size_t size) override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }

 private:
  bool open_ = true;
};

// Returns the number of bytes copied, 0 when the time-out passes with nothing there, or a negative
// errno.
long ScriptedLine::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  if (!open_) return -EBADF;
  if (max == 0) return 0;
  // A negative time-out counts as 0, so such a read moves neither the clock nor any gap.
  const auto timeout = static_cast<std::uint32_t>(std::max(timeoutMs, 0));
  Script& script = TheScript();
  std::lock_guard guard(script.lock);
  // ScriptLine empties written, so with AfterWrite every script starts silent until the first
  // Write of any line.
  if (script.delivery == Delivery::AfterWrite && script.written.empty()) {
    AdvanceVirtualClock(timeout);
    return 0;
  }
  while (script.burst < script.bursts.size()) {
    Burst& burst = script.bursts[script.burst];
    // The gap is used up across reads: with gapMs 300 and reads of 100 ms, three reads return 0
    // and move the clock by 100 each, and the fourth delivers bytes. gapMs shrinks in place, so
    // the wait is not repeated after part of the burst has been read.
    if (burst.gapMs > 0) {
      const std::uint32_t waited = std::min(burst.gapMs, timeout);
      AdvanceVirtualClock(waited);
      burst.gapMs -= waited;
      if (burst.gapMs > 0) return 0;
    }
    if (script.offset < burst.bytes.size()) {
      // A read never spans two bursts: bursts "abc" and "de" with max 10 give 3 bytes, then 2.
      const std::size_t n = std::min(max, burst.bytes.size() - script.offset);
      std::memcpy(buffer, burst.bytes.data() + script.offset, n);
      script.offset += n;
      return static_cast<long>(n);
    }
    // A burst that is used up, or empty, passes to the next within the same read instead of
    // returning 0.
    ++script.burst;
    script.offset = 0;
  }
  // Only once all bursts are delivered does endWithError make every further read fail.
  if (script.endWithError) return -EIO;
  AdvanceVirtualClock(timeout);
  return 0;
}

// Bytes are only recorded; they never feed the bursts, and a Write never fails while the line is
// open.
link::PortError ScriptedLine::Write(const std::uint8_t* data, std::size_t size) {
  if (!open_) return EBADF;
  Script& script = TheScript();
  std::lock_guard guard(script.lock);
  script.written.append(reinterpret_cast<const char*>(data), size);
  return 0;
}

}  // namespace

// Starts a new script; failOpens is not reset here, so FailNextOpens keeps its count across
// scripts.
void ScriptLine(std::vector<Burst> bursts, Delivery delivery, bool endWithError) {
  Script& script = TheScript();
  std::lock_guard guard(script.lock);
  script.bursts = std::move(bursts);
  script.burst = 0;
  script.offset = 0;
  script.delivery = delivery;
  script.endWithError = endWithError;
  script.written.clear();
}

std::string WrittenBytes() {
  Script& script = TheScript();
  std::lock_guard guard(script.lock);
  return script.written;
}

void FailNextOpens(int count) {
  Script& script = TheScript();
  std::lock_guard guard(script.lock);
  script.failOpens = count;
}

// The name is ignored and each open makes a new line object over the same script, so a line opened
// again goes on where the last one stopped.
link::LineFactory ScriptedLines() {
  return [](const std::string& /*name*/) -> link::LineOpening {
    Script& script = TheScript();
    std::lock_guard guard(script.lock);
    if (script.failOpens > 0) {
      --script.failOpens;
      return {nullptr, ENOENT};  // as a missing device
    }
    return {std::make_unique<ScriptedLine>(), 0};
  };
}

}  // namespace tallyra::fuzz
