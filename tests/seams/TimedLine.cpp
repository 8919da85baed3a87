/*
 * Plays a scripted serial line on the virtual clock. Tests queue byte deliveries and failures,
 * each timed from the opening or from the moment one of the PC's writes left. Each line the
 * factory opens forwards its calls to the one shared wire. A read finds the earliest event within
 * its time-out, moves the clock there, and returns either a negated error or the bytes that are
 * due. Each write is recorded with the moment it finishes leaving, which anchors the events
 * scripted after it. One mutex guards all state, and the private helpers expect it to be held.
 */
#include "seams/TimedLine.h"

#include <algorithm>
#include <cstring>

#include "seams/VirtualClock.h"

namespace tallyra::seams {
namespace {

// Moves the virtual clock on to `at` unless it is there already.
void AdvanceTo(std::uint32_t at) {
  // The signed difference keeps the comparison right across a wrapped tick count. With now 1000
  // and at 1200 the clock moves 200 ms; with at 900 the difference is -100 and the clock stays
  // put.
  const std::uint32_t now = VirtualNow();
  if (static_cast<std::int32_t>(at - now) > 0) AdvanceVirtualClock(at - now);
}

// True when tick `a` is not after tick `b`, modulo 2^32.
bool NotAfter(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(b - a) >= 0; }

}  // namespace

// While open it forwards every call to the wire. After Close every call fails with EBADF (negated
// for Read), and the wire stays usable for lines opened later.
class TimedWire::Line final : public link::Line {
 public:
  explicit Line(TimedWire& wire) : wire_(wire) {}
  link::PortError Configure(std::uint32_t baud) override {
    if (!open_) return EBADF;
    // Zero is refused because Write divides by the speed, which is shared by every line on the
    // wire.
    if (baud == 0) return EINVAL;
    std::lock_guard guard(wire_.lock_);
    wire_.baud_ = baud;
    return 0;
  }
  link::PortError SetInputQueue(std::size_t) override { return open_ ? 0 : EBADF; }
  link::PortError Purge(PurgeWhat what) override {
    if (!open_) return EBADF;
    // Output alone has nothing to purge, since writes are recorded the moment they are made.
    if (what != PurgeWhat::Output) wire_.PurgeInput();
    return 0;
  }
  long Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) override {
    return open_ ? wire_.Read(buffer, max, timeoutMs) : -EBADF;
  }
  link::PortError Write(const std::uint8_t* data, std::size_t size) override {
    return open_ ? wire_.Write(data, size) : EBADF;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  std::uint32_t RoundTripMs() const override { return wire_.roundTripMs_; }

 private:
  TimedWire& wire_;
  bool open_ = true;
};

// An event may name a write not yet made; When skips it until that write exists.
void TimedWire::Deliver(int afterWrite, std::uint32_t atMs, std::string bytes) {
  std::lock_guard guard(lock_);
  due_.push_back({afterWrite, atMs, std::move(bytes)});
}

void TimedWire::FailFrom(int afterWrite, std::uint32_t atMs, int error) {
  std::lock_guard guard(lock_);
  failures_.push_back({afterWrite, atMs, error});
}

std::vector<std::string> TimedWire::Writes() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> writes;
  for (const Sent& s : sent_) writes.push_back(s.bytes);
  return writes;
}

std::string TimedWire::Written() const {
  std::string all;
  for (const std::string& w : Writes()) all += w;
  return all;
}

std::uint32_t TimedWire::LeftAt(int n) const {
  std::lock_guard guard(lock_);
  // An out-of-range n, including 0 or a write not yet made, gives 0.
  return n >= 1 && static_cast<std::size_t>(n) <= sent_.size() ? sent_[static_cast<std::size_t>(n) - 1].leftAt : 0;
}

// Read erases what it hands over and purging clears entries, so only bytes still waiting are
// counted.
std::size_t TimedWire::Unread() const {
  std::lock_guard guard(lock_);
  std::size_t n = 0;
  for (const Due& d : due_) n += d.bytes.size();
  return n;
}

// Each opening moves the origin for afterWrite 0 to the current moment and frees the wire. sent_,
// due_ and failures_ are kept.
link::LineFactory TimedWire::Lines() {
  return [this](const std::string&) -> link::LineOpening {
    {
      std::lock_guard guard(lock_);
      openedAt_ = VirtualNow();
      wireFreeAt_ = openedAt_;
    }
    return {std::make_unique<Line>(*this), 0};
  };
}

// The caller holds lock_. Example: write 2 left at 1500 and atMs is 30, giving 1530. An afterWrite
// beyond the writes made returns false.
bool TimedWire::When(int afterWrite, std::uint32_t atMs, std::uint32_t& at) const {
  if (afterWrite == 0) {
    at = openedAt_ + atMs;
    return true;
  }
  if (afterWrite < 0 || static_cast<std::size_t>(afterWrite) > sent_.size()) return false;
  at = sent_[static_cast<std::size_t>(afterWrite) - 1].leftAt + atMs;
  return true;
}

// The first failure in script order that is due by now decides the error.
bool TimedWire::FailedBy(std::uint32_t now, int& error) const {
  for (const Failure& f : failures_) {
    std::uint32_t at = 0;
    if (When(f.afterWrite, f.atMs, at) && NotAfter(at, now)) {
      error = f.error;
      return true;
    }
  }
  return false;
}

long TimedWire::Read(std::uint8_t* buffer, std::size_t max, int timeoutMs) {
  std::lock_guard guard(lock_);
  const std::uint32_t now = VirtualNow();
  // A negative time-out counts as zero. With now 1000 and a time-out of 200, until is 1200.
  const std::uint32_t until = now + static_cast<std::uint32_t>(std::max(timeoutMs, 0));
  // The first moment within the time-out at which something happens: bytes
  // arrive or the device goes.
  std::uint32_t first = until;
  bool any = false;
  for (const Due& d : due_) {
    std::uint32_t at = 0;
    if (!d.bytes.empty() && When(d.afterWrite, d.atMs, at) && NotAfter(at, first)) {
      // Overdue events clamp to now, so the clock never has to go back. Bytes due at 1150 and 1100
      // with until 1200 leave first at 1100.
      first = NotAfter(at, now) ? now : at;
      any = true;
    }
  }
  // Failures take part too, so a failure scripted before the bytes ends the read first.
  for (const Failure& f : failures_) {
    std::uint32_t at = 0;
    if (When(f.afterWrite, f.atMs, at) && NotAfter(at, first)) {
      first = NotAfter(at, now) ? now : at;
      any = true;
    }
  }
  // With nothing due, the clock still moves by the whole time-out and the read returns 0, as a
  // real time-out would.
  AdvanceTo(first);
  if (!any) return 0;
  // A read on a line that went away fails at once.
  if (int error = 0; FailedBy(first, error)) return -error;
  // Everything that has arrived by now, in the order of arrival.
  std::vector<std::size_t> order;
  // Only entries due by first can be taken: those at that moment or already overdue.
  for (std::size_t i = 0; i < due_.size(); ++i) {
    std::uint32_t at = 0;
    if (!due_[i].bytes.empty() && When(due_[i].afterWrite, due_[i].atMs, at) && NotAfter(at, first)) {
      order.push_back(i);
    }
  }
  // The sort is stable, so entries due at the same moment keep their script order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    std::uint32_t ta = 0, tb = 0;
    When(due_[a].afterWrite, due_[a].atMs, ta);
    When(due_[b].afterWrite, due_[b].atMs, tb);
    return static_cast<std::int32_t>(ta - tb) < 0;
  });
  std::size_t n = 0;
  for (std::size_t i : order) {
    std::string& bytes = due_[i].bytes;
    // An entry taken in part keeps its rest for the next read.
    const std::size_t take = std::min(max - n, bytes.size());
    std::memcpy(buffer + n, bytes.data(), take);
    bytes.erase(0, take);
    n += take;
    if (n == max) break;
  }
  return static_cast<long>(n);
}

link::PortError TimedWire::Write(const std::uint8_t* data, std::size_t size) {
  std::lock_guard guard(lock_);
  const std::uint32_t now = VirtualNow();
  if (int error = 0; FailedBy(now, error)) return error;
  // A write queued behind one still leaving starts only when the wire frees.
  const std::uint32_t start = NotAfter(wireFreeAt_, now) ? now : wireFreeAt_;
  // Ten bits a byte, rounded up to whole ms.
  const std::uint64_t bits = static_cast<std::uint64_t>(size) * 10 * 1000;
  // Worked: 9 bytes at 9600 baud give 90000 bit-ms, and (90000 + 9599) / 9600 = 10 ms. The 64-bit
  // product keeps large sizes from overflowing.
  const auto ms = static_cast<std::uint32_t>((bits + baud_ - 1) / baud_);
  sent_.push_back({std::string(reinterpret_cast<const char*>(data), size), start + ms});
  wireFreeAt_ = start + ms;
  return 0;
}

// Only bytes already due are dropped. Bytes scripted for later, or for writes not yet made,
// survive.
void TimedWire::PurgeInput() {
  std::lock_guard guard(lock_);
  const std::uint32_t now = VirtualNow();
  for (Due& d : due_) {
    std::uint32_t at = 0;
    if (When(d.afterWrite, d.atMs, at) && NotAfter(at, now)) d.bytes.clear();
  }
}

}  // namespace tallyra::seams
