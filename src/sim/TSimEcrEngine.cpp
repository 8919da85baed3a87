#include "sim/TSimEcrEngine.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <regex>

#include "sim/EcrFrame.h"
#include "sim/ReportStream.h"
#include "support/Ticks.h"

namespace tallyra::sim {

namespace {

constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kTake = 0x11;
constexpr std::uint8_t kFree = 0x13;
constexpr std::uint8_t kFiller = 0xFF;
constexpr std::uint8_t kNoise = 0xFE;

// A message from the PC whose bytes stop for longer than this is dropped.
constexpr std::uint32_t kMessageGapMs = 300;
// Blocks are repeated on NAK at most this often, as the PC does.
constexpr int kRepeats = 8;
// The engine looks at its clock at least this often.
constexpr int kPollMs = 10;
// Paced output goes out in writes of at least this much line time.
constexpr auto kPacedGrain = std::chrono::milliseconds(1);
// A close of the slave this shortly before the free message still counts
// as the release of the port (its bytes may reach us after the close).
constexpr std::uint32_t kLateFreeMs = 100;
// Before a hang-up: a pause for the bytes to reach the slave, and the
// longest wait for the PC to read them.
constexpr int kHangUpGraceMs = 20;
constexpr std::uint32_t kHangUpDrainMs = 500;
// The report command: "W" and the report's field string.
const std::regex& ReportCommand() {
  static const std::regex pattern("W16;1;.*");
  return pattern;
}

}  // namespace

TSimEcr::Engine::Engine(TSimEcr& sim) : sim_(sim), pty_(*sim.pty_) {
  inotify_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (inotify_.Valid() &&
      ::inotify_add_watch(inotify_.Get(), pty_.SlavePath().c_str(), IN_OPEN | IN_CLOSE) < 0) {
    inotify_.Reset();
  }
}

void TSimEcr::Engine::Run() {
  while (!Stopping()) {
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {sim_.wake_.Get(), POLLIN, 0};
    const int inotifyIndex = inotify_.Valid() ? static_cast<int>(count) : -1;
    if (inotify_.Valid()) fds[count++] = {inotify_.Get(), POLLIN, 0};
    int masterIndex = -1;
    const std::uint32_t tick = support::GetTickCount();
    if (masterQuiet_ && support::TickPassed(tick, masterQuietUntil_, 0)) masterQuiet_ = false;
    if (!hungUp_ && !masterQuiet_) {
      masterIndex = static_cast<int>(count);
      fds[count++] = {pty_.MasterFd(), static_cast<short>(POLLIN | (outputBlocked_ ? POLLOUT : 0)), 0};
    }
    // Sleep until the next byte falls due on the line, at most kPollMs.
    Clock::duration wait = std::chrono::milliseconds(kPollMs);
    if (const auto due = NextDue()) wait = std::clamp<Clock::duration>(*due - Clock::now(), {}, wait);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    const int ready = ::ppoll(fds, count, &timeout, nullptr);
    if (ready > 0) {
      if (fds[0].revents & POLLIN) {
        std::uint64_t value = 0;
        [[maybe_unused]] ssize_t n = ::read(sim_.wake_.Get(), &value, sizeof value);
      }
      // The master first: bytes written before a close are handled before
      // the close is (but see Arm for a close that overtakes them).
      if (masterIndex >= 0) {
        const short revents = fds[masterIndex].revents;
        if (revents & POLLOUT) outputBlocked_ = false;
        if (revents & POLLIN) {
          ReadMaster();
        } else if (revents & (POLLHUP | POLLERR)) {
          // No slave descriptor is open: the master reports a hang-up at
          // once on every poll. Leave it alone for a moment instead of
          // spinning on it.
          masterQuiet_ = true;
          masterQuietUntil_ = support::GetTickCount() + kPollMs;
        }
      }
      if (inotifyIndex >= 0 && (fds[inotifyIndex].revents & POLLIN)) ReadInotify();
    }
    Deliver(Clock::now());
    Tick();
    Flush(Clock::now());
  }
}

void TSimEcr::Engine::ReadMaster() {
  // One read a turn: the opens and closes of the slave are looked at
  // between two reads, so they keep their place among the messages.
  std::uint8_t buffer[512];
  const ssize_t n = ::read(pty_.MasterFd(), buffer, sizeof buffer);
  if (n <= 0) {
    if (n < 0 && errno == EIO) {
      masterQuiet_ = true;
      masterQuietUntil_ = support::GetTickCount() + kPollMs;
    }
    return;
  }
  {
    std::lock_guard lock(sim_.mutex_);
    sim_.received_.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  // At another speed than its own the ECR's receiver makes nothing of the
  // bytes: no message of them reaches it.
  if (sim_.options_.onlyAtBaud && pty_.LineSpeed() != sim_.options_.baud) return;
  // Each byte arrives when the line has carried it, after the one before.
  const Clock::time_point now = Clock::now();
  const Clock::duration byteTime = ByteTime(LinePaced());
  for (ssize_t i = 0; i < n; ++i) {
    inLineFreeAt_ = std::max(now, inLineFreeAt_) + byteTime;
    inbox_.push_back(Arrival{inLineFreeAt_, buffer[i], 0});
  }
}

void TSimEcr::Engine::ReadInotify() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_.Get(), buffer, sizeof buffer);
    if (n <= 0) return;
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      const std::uint32_t mask = event->mask & (IN_OPEN | IN_CLOSE);
      // Behind the bytes still on their way, so that it keeps its place.
      if (mask != 0) inbox_.push_back(Arrival{std::max(Clock::now(), inLineFreeAt_), 0, mask});
      p += sizeof(inotify_event) + event->len;
    }
  }
}

void TSimEcr::Engine::OnSlaveEvent(std::uint32_t mask) {
  if (mask & IN_OPEN) {
    ++othersOpen_;
    Emit(TSimEventKind::SlaveOpened, othersOpen_);
    if (report_ == ReportWait::WaitOpen) {
      report_ = ReportWait::Due;
      std::lock_guard lock(sim_.mutex_);
      reportDue_ = support::GetTickCount() + static_cast<std::uint32_t>(sim_.options_.reportSettleMs);
    }
  }
  if (mask & IN_CLOSE) {
    othersOpen_ = std::max(0, othersOpen_ - 1);
    lastCloseTick_ = support::GetTickCount();
    closeSeen_ = true;
    Emit(TSimEventKind::SlaveClosed, othersOpen_);
    if (report_ == ReportWait::WaitClose && othersOpen_ == 0) report_ = ReportWait::WaitOpen;
  }
}

// --- the line -----------------------------------------------------------------

TSimEcr::Engine::Clock::duration TSimEcr::Engine::ByteTime(bool paced) const {
  if (!paced) return {};
  std::uint32_t baud = 0;
  {
    std::lock_guard lock(sim_.mutex_);
    baud = sim_.options_.baud;
  }
  if (baud == 0) return {};
  return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

void TSimEcr::Engine::Deliver(Clock::time_point now) {
  while (!inbox_.empty() && !hungUp_ && inbox_.front().due <= now) {
    const Arrival arrival = inbox_.front();
    inbox_.pop_front();
    deliveredAt_ = arrival.due;
    if (arrival.mask != 0) {
      OnSlaveEvent(arrival.mask);
    } else {
      Feed(arrival.byte);
    }
  }
}

void TSimEcr::Engine::Queue(std::string bytes, Clock::time_point notBefore, bool paced, Clock::duration gap) {
  if (hungUp_ || bytes.empty()) return;
  Outgoing out;
  out.bytes = std::move(bytes);
  out.notBefore = notBefore;
  out.gap = gap;
  out.paced = paced;
  outbox_.push_back(std::move(out));
}

void TSimEcr::Engine::QueueHangUp() {
  Outgoing out;
  out.hangUp = true;
  out.notBefore = Clock::now();
  outbox_.push_back(std::move(out));
}

std::optional<TSimEcr::Engine::Clock::time_point> TSimEcr::Engine::NextDue() const {
  std::optional<Clock::time_point> due;
  if (!inbox_.empty()) due = inbox_.front().due;
  if (!outbox_.empty() && !outputBlocked_) {
    const Outgoing& out = outbox_.front();
    const Clock::duration byteTime = ByteTime(out.paced);
    const Clock::time_point start =
        out.started ? out.start : std::max(out.notBefore, outLineFreeAt_ + out.gap);
    Clock::time_point next = out.hangUp ? start : start + byteTime * static_cast<long>(out.sent + 1);
    // At high speeds bytes go out in writes of about a millisecond's worth,
    // not one write (and one wake-up) a byte.
    if (out.started && out.sent > 0 && byteTime > Clock::duration::zero()) {
      next = std::max(next, outLineFreeAt_ + kPacedGrain);
    }
    if (!due || next < *due) due = next;
  }
  return due;
}

void TSimEcr::Engine::Flush(Clock::time_point now) {
  while (!outbox_.empty() && !hungUp_ && !outputBlocked_) {
    Outgoing& out = outbox_.front();
    if (!out.started) {
      out.start = std::max(out.notBefore, outLineFreeAt_ + out.gap);
      out.started = true;
    }
    if (out.start > now) return;
    if (out.hangUp) {
      outbox_.clear();
      HangUp();
      return;
    }
    // Every byte whose last bit has arrived by now.
    const Clock::duration byteTime = ByteTime(out.paced);
    std::size_t due = out.bytes.size();
    if (byteTime.count() > 0) {
      due = std::min<std::size_t>(out.bytes.size(), static_cast<std::size_t>((now - out.start) / byteTime));
    }
    if (due <= out.sent) return;
    const ssize_t n = ::write(pty_.MasterFd(), out.bytes.data() + out.sent, due - out.sent);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The slave's input queue is full: wait until the reader takes some.
        outputBlocked_ = true;
        return;
      }
      outbox_.clear();  // the line is gone
      return;
    }
    out.sent += static_cast<std::size_t>(n);
    outLineFreeAt_ = byteTime.count() > 0 ? out.start + byteTime * static_cast<long>(out.sent) : now;
    if (out.sent == out.bytes.size()) outbox_.pop_front();
  }
}

void TSimEcr::Engine::Tick() {
  const std::uint32_t now = support::GetTickCount();
  if (state_ != Parse::Idle && support::TickPassed(now, lastByteTick_, kMessageGapMs)) Drop();

  bool arm = false;
  bool hangUpNow = false;
  {
    std::lock_guard lock(sim_.mutex_);
    arm = std::exchange(sim_.armRequested_, false);
    hangUpNow = std::exchange(sim_.hangUpNow_, false);
  }
  if (hangUpNow && !hungUp_) HangUp();
  if (arm) Arm();
  // The moment lies ahead until the signed distance to it turns
  // non-negative (the tick counter wraps).
  if (report_ == ReportWait::Due &&
      static_cast<std::int32_t>(support::GetTickCount() - reportDue_) >= 0) {
    report_ = ReportWait::None;
    if (!hungUp_) SendReport();
  }
}

// --- parser -----------------------------------------------------------------

void TSimEcr::Engine::Emit(TSimEventKind kind, int number, std::string text, bool crcOk) {
  TSimEvent event;
  event.kind = kind;
  event.number = number;
  event.text = std::move(text);
  event.crcOk = crcOk;
  if (kind <= TSimEventKind::Incomplete) event.raw = message_;
  sim_.Record(std::move(event));
}

void TSimEcr::Engine::Drop() {
  if (!message_.empty()) Emit(TSimEventKind::Incomplete, 0, text_, false);
  Reset();
}

void TSimEcr::Engine::Feed(std::uint8_t byte) {
  lastByteTick_ = support::GetTickCount();
  {
    // Should this byte complete a take, a block or a NAK, the answer
    // begins this long after it has arrived.
    std::lock_guard lock(sim_.mutex_);
    answerAt_ = deliveredAt_ + std::chrono::milliseconds(std::max(0, sim_.options_.answerDelayMs));
  }
  const char ch = static_cast<char>(byte);
  if (state_ == Parse::Idle && byte != kNoise && loneNoise_) {
    // An odd 0xFE: noise all the same.
    loneNoise_ = false;
    message_ = "\xFE";
    Emit(TSimEventKind::Noise);
    message_.clear();
  }
  switch (state_) {
    case Parse::Idle:
      if (byte == kFiller) {
        if (filler_.size() < 64) filler_ += ch;
        return;
      }
      if (byte == kNoise) {
        if (loneNoise_) {
          loneNoise_ = false;
          message_ = "\xFE\xFE";
          Emit(TSimEventKind::Noise);
          message_.clear();
        } else {
          loneNoise_ = true;
        }
        return;
      }
      message_ = std::exchange(filler_, {});
      message_ += ch;
      switch (byte) {
        case kAck:
          // Handled first: whoever waits for the event sees its effect.
          OnAck();
          Emit(TSimEventKind::Ack);
          Reset();
          return;
        case kNak:
          Emit(TSimEventKind::Nak);
          Reset();
          OnNak();
          return;
        case kTake:
          state_ = Parse::Take1;
          return;
        case kFree:
          freeCount_ = 1;
          state_ = Parse::Free;
          return;
        case kLf:
          text_.clear();
          state_ = Parse::Data;
          return;
        default:
          Emit(TSimEventKind::Garbage, byte);
          Reset();
          return;
      }
    case Parse::Take1:
      if (byte != kTake) break;
      message_ += ch;
      state_ = Parse::TakeD1;
      return;
    case Parse::TakeD1:
      if (byte < '0' || byte > '9') break;
      message_ += ch;
      digit_ = byte - '0';
      state_ = Parse::TakeD0;
      return;
    case Parse::TakeD0: {
      if (byte < '0' || byte > '9') break;
      message_ += ch;
      const int number = digit_ * 10 + (byte - '0');
      Emit(TSimEventKind::Take, number);
      Reset();
      OnTake(number);
      return;
    }
    case Parse::Free:
      if (byte != kFree) break;
      message_ += ch;
      if (++freeCount_ == 3) {
        Emit(TSimEventKind::Free);
        Reset();
        OnFree();
      }
      return;
    case Parse::Data:
      message_ += ch;
      if (byte == kLf) {
        text_.clear();  // a new LF starts the block again
      } else if (byte == kCr) {
        state_ = Parse::Crc1;
      } else {
        text_ += ch;
      }
      return;
    case Parse::Crc1:
      message_ += ch;
      crcHi_ = byte;
      state_ = Parse::Crc2;
      return;
    case Parse::Crc2: {
      message_ += ch;
      const bool intact = SimCrcIntact(text_, crcHi_, byte);
      const std::string text = text_;
      Emit(TSimEventKind::Block, taken_ ? takenNumber_ : 0, text, intact);
      Reset();
      OnBlock(text, intact);
      return;
    }
  }
  // A take or free message broke off: record what came and look at the
  // byte afresh.
  Drop();
  Feed(byte);
}

// --- reactions ----------------------------------------------------------------

TSimEcr::Unit* TSimEcr::Engine::AnsweringUnit() {
  if (sim_.silent_) return nullptr;
  Unit* unit = sim_.FindUnit(takenNumber_);
  return unit != nullptr && !unit->silent ? unit : nullptr;
}

// Every ECR on the line sees the take; the one with the number answers.
void TSimEcr::Engine::OnTake(int number) {
  await_ = Await::None;
  taken_ = false;
  takenNumber_ = 0;
  std::string answer;
  {
    std::lock_guard lock(sim_.mutex_);
    const Unit* unit = sim_.FindUnit(number);
    if (sim_.silent_ || unit == nullptr || unit->silent) return;
    if (!unit->events.empty()) {
      answer = unit->events.front();
    } else {
      answer = unit->idleText.empty() ? unit->ecrNumber + ";" : unit->idleText;
    }
  }
  takenNumber_ = number;
  takeAnswer_ = answer;
  takeAnswerWasEvent_ = answer.size() > 7;
  SendBlock(answer, true);
  await_ = Await::TakeAnswer;
  repeatsLeft_ = kRepeats;
}

void TSimEcr::Engine::OnAck() {
  if (await_ == Await::TakeAnswer) {
    taken_ = true;
    if (takeAnswerWasEvent_) {
      std::lock_guard lock(sim_.mutex_);
      Unit* unit = sim_.FindUnit(takenNumber_);
      if (unit != nullptr && !unit->events.empty() && unit->events.front() == takeAnswer_) {
        unit->events.pop_front();
      }
    }
  }
  await_ = Await::None;
}

void TSimEcr::Engine::OnNak() {
  {
    std::lock_guard lock(sim_.mutex_);
    if (AnsweringUnit() == nullptr) return;
  }
  if (await_ == Await::None) return;
  if (repeatsLeft_ <= 0) {
    await_ = Await::None;
    return;
  }
  --repeatsLeft_;
  SendBlock(lastSent_, lastSentWasTakeAnswer_);
}

void TSimEcr::Engine::OnFree() {
  taken_ = false;
  await_ = Await::None;
  bool accepted = false;
  {
    std::lock_guard lock(sim_.mutex_);
    accepted = std::exchange(sim_.reportAccepted_, false);
  }
  if (accepted) Arm();
}

void TSimEcr::Engine::OnBlock(const std::string& text, bool crcOk) {
  await_ = Await::None;
  enum class Reply { Nak, HangUp, Ack } reply = Reply::Ack;
  std::optional<std::string> answer;
  {
    std::lock_guard lock(sim_.mutex_);
    Unit* unit = AnsweringUnit();
    if (unit == nullptr || !taken_) return;  // a block for nobody
    if (!crcOk) {
      reply = Reply::Nak;
    } else if (sim_.refuseBlocks_ > 0) {
      --sim_.refuseBlocks_;
      reply = Reply::Nak;
    } else if (sim_.hangUp_ == TSimHangUp::AfterCommand ||
               (sim_.hangUp_ == TSimHangUp::AtConfirmation && text == "U;")) {
      sim_.hangUp_ = TSimHangUp::Never;
      reply = Reply::HangUp;
    } else {
      // Executed before the ACK goes out, so that whoever has the ACK also
      // sees the counter and the report state.
      answer = Execute(*unit, text);
    }
  }
  switch (reply) {
    case Reply::Nak:
      SendByte(kNak, TSimEventKind::SentNak);
      return;
    case Reply::HangUp:
      HangUp();
      return;
    case Reply::Ack:
      SendByte(kAck, TSimEventKind::SentAck);
      if (!answer) return;
      SendBlock(*answer, false);
      await_ = Await::CommandAnswer;
      repeatsLeft_ = kRepeats;
      return;
  }
}

std::optional<std::string> TSimEcr::Engine::Execute(Unit& unit, const std::string& text) {
  if (takeAnswerWasEvent_) {
    // The application's answer to an OnLine message: executed, not answered.
    unit.execCounter = (unit.execCounter + 1) % 256;
    return std::nullopt;
  }
  std::string answer = sim_.options_.defaultAnswer;
  for (const auto& [pattern, ruleAnswer] : sim_.compiledRules_) {
    if (std::regex_match(text, pattern)) {
      answer = ruleAnswer;
      break;
    }
  }
  if (std::regex_match(text, ReportCommand())) {
    unit.reportRequested = answer == "D";
  } else if (text == "U;") {
    sim_.reportAccepted_ = unit.reportRequested && answer == "D";
    if (sim_.reportAccepted_) sim_.reportUnit_ = &unit;
    unit.reportRequested = false;
  }
  if (answer.empty() || answer[0] != 'E') unit.execCounter = (unit.execCounter + 1) % 256;
  if (unit.silentAfter && std::regex_match(text, *unit.silentAfter)) {
    // This answer still goes out; nothing after it.
    unit.silentAfter.reset();
    unit.silent = true;
  }
  return answer;
}

void TSimEcr::Engine::Arm() {
  Emit(TSimEventKind::ReportArmed);
  std::lock_guard lock(sim_.mutex_);
  const std::uint32_t now = support::GetTickCount();
  if (sim_.options_.reportStart == TSimReportStart::AfterDelay || !inotify_.Valid()) {
    report_ = ReportWait::Due;
    reportDue_ = now + static_cast<std::uint32_t>(sim_.options_.reportDelayMs);
  } else if (othersOpen_ == 0) {
    report_ = ReportWait::WaitOpen;
  } else if (closeSeen_ && !support::TickPassed(now, lastCloseTick_, kLateFreeMs)) {
    // Closed and opened again before the free message reached us.
    report_ = ReportWait::Due;
    reportDue_ = now + static_cast<std::uint32_t>(sim_.options_.reportSettleMs);
  } else {
    report_ = ReportWait::WaitClose;
  }
}

// --- output ---------------------------------------------------------------------

void TSimEcr::Engine::SendByte(std::uint8_t byte, TSimEventKind kind) {
  const char ch = static_cast<char>(byte);
  TSimEvent event;
  event.kind = kind;
  event.raw = std::string(1, ch);
  sim_.Record(std::move(event));
  Queue(std::string(1, ch), answerAt_, LinePaced());
}

void TSimEcr::Engine::SendBlock(const std::string& text, bool isTakeAnswer) {
  bool corrupt = false;
  int stallMs = 0;
  bool hangUp = false;
  std::string leading;
  {
    std::lock_guard lock(sim_.mutex_);
    if (sim_.corruptBlocks_ > 0) {
      --sim_.corruptBlocks_;
      corrupt = true;
    }
    if (sim_.stallBlocks_ > 0) {
      --sim_.stallBlocks_;
      stallMs = sim_.stallMs_;
    }
    if (isTakeAnswer && sim_.hangUp_ == TSimHangUp::InTakeAnswer) {
      sim_.hangUp_ = TSimHangUp::Never;
      hangUp = true;
    }
    leading = sim_.leadingBytes_;
  }
  lastSent_ = text;
  lastSentWasTakeAnswer_ = isTakeAnswer;
  const std::string bytes = leading + EcrFrame(text, corrupt);
  // The cut of the stall and the hang-up lies after the LF, inside the block.
  const std::size_t half = leading.size() + (bytes.size() - leading.size()) / 2;

  TSimEvent event;
  event.kind = TSimEventKind::SentBlock;
  event.number = takenNumber_;
  event.text = text;
  event.crcOk = !corrupt;
  event.raw = hangUp ? bytes.substr(0, half) : bytes;
  sim_.Record(std::move(event));
  const bool paced = LinePaced();
  if (hangUp) {
    Queue(bytes.substr(0, half), answerAt_, paced);
    QueueHangUp();
  } else if (stallMs > 0) {
    Queue(bytes.substr(0, half), answerAt_, paced);
    Queue(bytes.substr(half), answerAt_, paced, std::chrono::milliseconds(stallMs));
  } else {
    Queue(bytes, answerAt_, paced);
  }
}

void TSimEcr::Engine::SendReport() {
  std::string stream;
  bool pace = false;
  bool hangUp = false;
  {
    std::lock_guard lock(sim_.mutex_);
    const Unit* from = sim_.reportUnit_;
    stream = BuildReportStream(from != nullptr && from->reportData ? *from->reportData : sim_.options_.reportData,
                               sim_.options_.checkSumSize, sim_.wrongStreamSum_);
    pace = sim_.options_.paceReport || sim_.options_.paceLine;
    if (sim_.hangUp_ == TSimHangUp::InReport) {
      sim_.hangUp_ = TSimHangUp::Never;
      hangUp = true;
    }
  }
  std::string bytes = hangUp ? stream.substr(0, stream.size() / 2) : stream;
  TSimEvent event;
  event.kind = TSimEventKind::ReportSent;
  event.raw = bytes;
  sim_.Record(std::move(event));
  // Paced: ten bits a byte, each byte written when the line would have
  // carried it, counted from the start, so no pause's overshoot adds up.
  Queue(std::move(bytes), Clock::now(), pace);
  if (hangUp) QueueHangUp();
}

void TSimEcr::Engine::HangUp() {
  // Closing the master throws away what the slave has not read yet. Bytes
  // that a real ECR got onto the wire before the cut reach the PC, so give
  // the PC a moment to take what was sent.
  if (!Pause(kHangUpGraceMs)) return;
  const std::uint32_t start = support::GetTickCount();
  while (pty_.SlaveInputPending() > 0 && !support::TickPassed(support::GetTickCount(), start, kHangUpDrainMs)) {
    if (!Pause(5)) return;
  }
  pty_.HangUp();
  hungUp_ = true;
  inbox_.clear();
  outbox_.clear();
  outputBlocked_ = false;
  Reset();
  TSimEvent event;
  event.kind = TSimEventKind::HungUp;
  sim_.Record(std::move(event));
}

}  // namespace tallyra::sim
