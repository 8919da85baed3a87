/*
 * Holds the script side of the simulated ECR, the side the tests call. The constructor builds one
 * Unit per ECR on the line, compiles the rules, opens an eventfd and starts the engine's thread.
 * Every setter changes state under mutex_ that the engine reads at its next step. Calls that need
 * a prompt reaction also write the eventfd so the engine's ppoll returns at once. Engine events go
 * through Record, which appends under the lock and notifies changed_; WaitFor and WaitUntil sleep
 * on that.
 */
#include "sim/TSimEcr.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "sim/TSimEcrEngine.h"
#include "support/Log.h"
#include "support/Ticks.h"

namespace tallyra::sim {

namespace {

// Order is kept, since Execute answers with the first pattern that matches. A pattern that does
// not compile throws std::regex_error before the caller has stored anything.
std::vector<std::pair<std::regex, std::string>> Compile(const std::vector<TSimRule>& rules) {
  std::vector<std::pair<std::regex, std::string>> compiled;
  compiled.reserve(rules.size());
  for (const auto& rule : rules) compiled.emplace_back(std::regex(rule.pattern), rule.answer);
  return compiled;
}

}  // namespace

std::vector<TSimRule> DefaultSimRules() { return {{"W16;1;.*", "D"}, {"U;", "D"}}; }

const char* SimEventKindName(TSimEventKind kind) {
  switch (kind) {
    case TSimEventKind::Take: return "Take";
    case TSimEventKind::Free: return "Free";
    case TSimEventKind::Block: return "Block";
    case TSimEventKind::Ack: return "Ack";
    case TSimEventKind::Nak: return "Nak";
    case TSimEventKind::Noise: return "Noise";
    case TSimEventKind::Garbage: return "Garbage";
    case TSimEventKind::Incomplete: return "Incomplete";
    case TSimEventKind::SlaveOpened: return "SlaveOpened";
    case TSimEventKind::SlaveClosed: return "SlaveClosed";
    case TSimEventKind::SentBlock: return "SentBlock";
    case TSimEventKind::SentAck: return "SentAck";
    case TSimEventKind::SentNak: return "SentNak";
    case TSimEventKind::ReportArmed: return "ReportArmed";
    case TSimEventKind::ReportSent: return "ReportSent";
    case TSimEventKind::HungUp: return "HungUp";
  }
  // Reached only for a value outside the listed kinds, for example one cast from an integer.
  return "?";
}

// ---------------------------------------------------------------------------

TSimEcr::TSimEcr(TSimOptions options)
    : pty_(std::make_unique<PtyPair>(options.linkPath, options.holdSlave)),
      options_(std::move(options)) {
  // Numbers run from 1 to 99 because a take carries two decimal digits. A duplicate is caught by
  // the map's emplace, which reports false when the key already exists.
  const auto addUnit = [this](int number, const std::string& ecrNumber, const std::string& idleText,
                              std::optional<std::string> reportData) {
    if (number < 1 || number > 99) throw std::invalid_argument("ECR logical number must be 1 to 99");
    Unit unit;
    unit.ecrNumber = ecrNumber;
    unit.idleText = idleText;
    unit.reportData = std::move(reportData);
    if (!units_.emplace(number, std::move(unit)).second) {
      throw std::invalid_argument("ECR logical number " + std::to_string(number) + " is on the line twice");
    }
  };
  // The first ECR has no report data of its own, so SendReport falls back to options_.reportData
  // for it.
  addUnit(options_.logicalNumber, options_.ecrNumber, options_.idleText, std::nullopt);
  for (const TSimEcrOnLine& more : options_.moreEcrs) {
    addUnit(more.logicalNumber, more.ecrNumber, more.idleText, more.reportData);
  }
  compiledRules_ = Compile(options_.rules);
  // This throws before the thread exists, so no joinable std::thread is left to terminate the
  // program.
  if (options_.checkSumSize != 2 && options_.checkSumSize != 4) {
    throw std::invalid_argument("report check sum size must be 2 or 4");
  }
  wake_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake_.Valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
  // The engine must exist before the thread starts, because the thread's lambda dereferences
  // engine_.
  engine_ = std::make_unique<Engine>(*this);
  // An exception ends only the thread. It is recorded as a HungUp event carrying its message, so a
  // test waiting on HungUp sees it.
  thread_ = std::thread([this] {
    try {
      engine_->Run();
    } catch (const std::exception& error) {
      // The ECR falls silent; the record tells the test why.
      support::WriteLog(std::string("Simulated ECR stopped: ") + error.what());
      TSimEvent event;
      event.kind = TSimEventKind::HungUp;
      event.text = error.what();
      Record(std::move(event));
    }
  });
}

// stop_ is set under the lock, then waiters are notified and the engine's poll is woken, so the
// join does not wait out a poll timeout.
TSimEcr::~TSimEcr() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  Wake();
  if (thread_.joinable()) thread_.join();
}

void TSimEcr::Wake() {
  const std::uint64_t one = 1;
  // The eventfd counter becomes readable and the engine reads it back to zero. A failed write is
  // ignored, because the engine polls at least every 10 ms anyway.
  [[maybe_unused]] ssize_t n = ::write(wake_.Get(), &one, sizeof one);
}

void TSimEcr::Record(TSimEvent event) {
  // The tick is taken before locking. Notifying after the lock is released lets woken waiters take
  // mutex_ at once.
  event.tick = support::GetTickCount();
  {
    std::lock_guard lock(mutex_);
    record_.push_back(std::move(event));
  }
  changed_.notify_all();
}

// The caller must hold mutex_. The pointer stays valid because units_ is filled only in the
// constructor, and std::map nodes do not move.
TSimEcr::Unit* TSimEcr::FindUnit(int number) {
  const auto found = units_.find(number);
  return found == units_.end() ? nullptr : &found->second;
}

TSimEcr::Unit& TSimEcr::UnitFor(int logicalNumber) {
  // Shares the const lookup and its exception. The const_cast is sound because *this is non-const
  // here.
  return const_cast<Unit&>(std::as_const(*this).UnitFor(logicalNumber));
}

const TSimEcr::Unit& TSimEcr::UnitFor(int logicalNumber) const {
  // 0 stands for the first ECR. With logicalNumber 1, UnitFor(0) finds unit 1, and UnitFor(5) with
  // no ECR 5 throws naming 5.
  const auto found = units_.find(logicalNumber == 0 ? options_.logicalNumber : logicalNumber);
  if (found == units_.end()) {
    throw std::invalid_argument("no ECR " + std::to_string(logicalNumber) + " on the line");
  }
  return found->second;
}

void TSimEcr::QueueEvent(std::string text, int logicalNumber) {
  std::lock_guard lock(mutex_);
  // The front event answers every take of this ECR until OnAck pops it.
  UnitFor(logicalNumber).events.push_back(std::move(text));
}

std::size_t TSimEcr::PendingEvents(int logicalNumber) const {
  std::lock_guard lock(mutex_);
  return UnitFor(logicalNumber).events.size();
}

void TSimEcr::SetRules(std::vector<TSimRule> rules) {
  // Compiling before locking keeps the old rules in place if a pattern throws.
  auto compiled = Compile(rules);
  std::lock_guard lock(mutex_);
  options_.rules = std::move(rules);
  compiledRules_ = std::move(compiled);
}

void TSimEcr::AddRule(std::string pattern, std::string answer) {
  std::regex compiled(pattern);
  std::lock_guard lock(mutex_);
  // Both vectors grow at the front together, so their indexes stay parallel. answer is copied into
  // the TSimRule before it is moved into compiledRules_.
  options_.rules.insert(options_.rules.begin(), TSimRule{std::move(pattern), answer});
  compiledRules_.insert(compiledRules_.begin(), {std::move(compiled), std::move(answer)});
}

void TSimEcr::SetReportData(std::string data) {
  std::lock_guard lock(mutex_);
  // ECRs with their own reportData keep sending it.
  options_.reportData = std::move(data);
}

void TSimEcr::SetCheckSumSize(int size) {
  if (size != 2 && size != 4) throw std::invalid_argument("report check sum size must be 2 or 4");
  std::lock_guard lock(mutex_);
  options_.checkSumSize = size;
}

void TSimEcr::ArmReport() {
  {
    std::lock_guard lock(mutex_);
    // Tick takes the request with std::exchange and arms the stream on the engine's thread.
    armRequested_ = true;
  }
  Wake();
}

void TSimEcr::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void TSimEcr::SetEcrSilent(int logicalNumber, bool silent) {
  std::lock_guard lock(mutex_);
  UnitFor(logicalNumber).silent = silent;
}

void TSimEcr::FallSilentAfter(std::string pattern, int logicalNumber) {
  std::regex compiled(pattern);
  std::lock_guard lock(mutex_);
  // Replaces any earlier pattern; Execute clears it after the first match.
  UnitFor(logicalNumber).silentAfter = std::move(compiled);
}

void TSimEcr::CorruptNextBlocks(int count) {
  std::lock_guard lock(mutex_);
  // Sets the count rather than adding to it; SendBlock uses up one per block.
  corruptBlocks_ = count;
}

void TSimEcr::StallNextBlocks(int count, int ms) {
  std::lock_guard lock(mutex_);
  // One pause length applies to every stalled block.
  stallBlocks_ = count;
  stallMs_ = ms;
}

void TSimEcr::RefuseNextBlocks(int count) {
  std::lock_guard lock(mutex_);
  refuseBlocks_ = count;
}

void TSimEcr::SetLeadingBytes(std::string bytes) {
  std::lock_guard lock(mutex_);
  leadingBytes_ = std::move(bytes);
}

void TSimEcr::HangUpAt(TSimHangUp where) {
  std::lock_guard lock(mutex_);
  // One-shot: the engine resets it to Never when it fires.
  hangUp_ = where;
}

void TSimEcr::HangUpNow() {
  {
    std::lock_guard lock(mutex_);
    // Tick consumes this flag; it has no effect if the line is already hung up.
    hangUpNow_ = true;
  }
  Wake();
}

void TSimEcr::SetWrongStreamSum(bool wrong) {
  std::lock_guard lock(mutex_);
  wrongStreamSum_ = wrong;
}

void TSimEcr::SetAnswerDelay(int ms) {
  std::lock_guard lock(mutex_);
  // Feed reads the delay on every byte, so the next completed message uses it.
  options_.answerDelayMs = ms;
}

std::vector<TSimEvent> TSimEcr::Events() const {
  std::lock_guard lock(mutex_);
  // A copy, so the caller can inspect it without the lock.
  return record_;
}

std::vector<TSimEvent> TSimEcr::Events(TSimEventKind kind) const {
  std::lock_guard lock(mutex_);
  std::vector<TSimEvent> found;
  std::copy_if(record_.begin(), record_.end(), std::back_inserter(found),
               [kind](const TSimEvent& e) { return e.kind == kind; });
  return found;
}

int TSimEcr::Count(TSimEventKind kind) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(record_.begin(), record_.end(),
                                        [kind](const TSimEvent& e) { return e.kind == kind; }));
}

std::string TSimEcr::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void TSimEcr::ClearRecord() {
  std::lock_guard lock(mutex_);
  // Counters, queued events and fault switches are untouched.
  record_.clear();
  received_.clear();
}

bool TSimEcr::WaitFor(TSimEventKind kind, int count, int timeoutMs) const {
  return WaitUntil(
      [kind, count](const std::vector<TSimEvent>& events) {
        // WaitFor(Take, 2) is true once two Take events are in the record, counted since
        // ClearRecord.
        return std::count_if(events.begin(), events.end(),
                             [kind](const TSimEvent& e) { return e.kind == kind; }) >= count;
      },
      timeoutMs);
}

bool TSimEcr::WaitUntil(const std::function<bool(const std::vector<TSimEvent>&)>& done,
                        int timeoutMs) const {
  std::unique_lock lock(mutex_);
  // `done` runs with mutex_ held, both first and after each notification. It must not call members
  // that lock mutex_, since std::mutex is not recursive. The result is false only if it still
  // fails at the time-out.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(record_); });
}

bool TSimEcr::ReportAccepted() const {
  std::lock_guard lock(mutex_);
  return reportAccepted_;
}

int TSimEcr::ExecCounter(int logicalNumber) const {
  std::lock_guard lock(mutex_);
  // Execute raises the counter, wrapping from 255 to 0.
  return UnitFor(logicalNumber).execCounter;
}

std::string TSimEcr::EventText(const std::string& ecrNumber, int execCounter, const std::string& type,
                               const std::vector<std::string>& data) {
  // EventText("000123", 5, "X", {"a","b"}) gives "000123;5;X;a;b;". Each field is closed by ';'. A
  // text longer than 7 characters is treated by OnTake as an OnLine event.
  std::string text = ecrNumber + ";" + std::to_string(execCounter) + ";" + type + ";";
  for (const auto& field : data) text += field + ";";
  return text;
}

}  // namespace tallyra::sim
