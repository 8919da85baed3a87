/*
 * Runs the shared poll loop on its own thread. Each cycle asks the subclass's NextEcr for an ECR,
 * takes it through Com and converts the answer with the code table. It then hands the message to
 * the server as an InLine exchange (an optional request, then its answer) or as an OnLine exchange
 * (wait for SetAnswer, then send it). Server threads feed the cycle through QueueRequest,
 * SetAnswer and ReleaseCycle, which share dataLock_, two atomic flags and evOnlSendReq with it.
 * Lock guards the ECR list and pairs with wake_, so an empty list puts the loop to sleep until
 * AddEcr or StopThread. Resume starts the loop once, and StopThread ends it and closes Com.
 */
#include "link/TBasePolThread.h"

#include <chrono>
#include <stdexcept>
#include <typeinfo>

#include "link/LinkResult.h"
#include "support/Log.h"

namespace tallyra::link {

namespace {

// Keeps at most kMaxText (255) characters: a 300-character text is cut to its first 255, a shorter
// one is returned as it is.
std::string Cut(const std::string& text) {
  return text.size() > static_cast<std::size_t>(TBasePolThread::kMaxText)
             ? text.substr(0, TBasePolThread::kMaxText)
             : text;
}

// A thrown object that is not a std::exception, for the log entry.
class EUnknownError : public std::runtime_error {
 public:
  EUnknownError() : std::runtime_error("Unknown exception") {}
};

}  // namespace

TBasePolThread::TBasePolThread(ecrserver::TEcrSrv* srv, TPollTimings timings)
    : Srv(srv), timings_(timings) {
  SetCodeTable(1);
  ClearEcrList();
}

TBasePolThread::~TBasePolThread() { StopThread(); }

void TBasePolThread::Resume() {
  // started_ is shared with StopThread, so whichever call comes first wins: after StopThread no
  // thread can start, and the flag check covers a Resume that runs after termination was asked but
  // before StopThread's own call_once.
  std::call_once(started_, [this] {
    if (terminated_.load()) return;
    thread_ = std::thread([this] {
      Execute();
      // The shown Execute overrides run RunPollLoop, which catches every exception, so finished_
      // is set on a normal end and after a logged exception alike.
      finished_.store(true);
    });
  });
}

void TBasePolThread::StopThread() {
  {
    // Taking eventLock_ waits for an event already running on the poll thread; afterwards Raise
    // finds the handlers empty and skips them.
    std::lock_guard<std::mutex> guard(eventLock_);
    OnOnlineSent = nullptr;
    OnInlineSent = nullptr;
    OnOnlineMessage = nullptr;
    OnInlineMessage = nullptr;
    OnInlineAnswer = nullptr;
    OnNoAnswer = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(Lock);
    // Both the final subclass's destructor and this base destructor call StopThread, so the second
    // call returns here without joining or closing Com again.
    if (terminated_.exchange(true)) return;  // stopped already
    // Notifying under Lock means a loop about to wait in SleepUntilEcr or PauseIdleCycle either
    // sees terminated_ in its predicate or is woken.
    WakeLocked();
  }
  // A thread never resumed has no loop to wait for; it can start no more.
  std::call_once(started_, [] {});
  // The join waits for the running cycle to end, which can take as long as OnlineAnswerWaitMs or
  // GetBlock's wait, because those waits do not look at terminated_.
  if (thread_.joinable()) thread_.join();
  if (Com != nullptr) {
    try {
      // Close(false) sends the free message; a failure is only logged, because this runs from
      // destructors.
      Com->Close(false);
    } catch (const std::exception& e) {
      support::LogException("TBasePolThread.Destroy", e);
    }
  }
}

void TBasePolThread::CheckEcrNumber(int n) {
  if (n < 1 || n > kMaxEcrs)
    throw std::runtime_error(std::to_string(n) + "is NOT valid ECR logical number !");
}

void TBasePolThread::SetCodeTable(int number) {
  // The lookup throws before dataLock_ is taken and before anything is assigned, so a bad number
  // leaves codeTable_ as it was.
  const TCodeTable& table = CodeTableByNumber(number);  // throws before anything changes
  std::lock_guard<std::mutex> guard(dataLock_);
  codeTable_ = table;
}

TCodeTable TBasePolThread::CodeTable() const {
  std::lock_guard<std::mutex> guard(dataLock_);
  return codeTable_;
}

std::string TBasePolThread::TranslateIn(const std::string& text) const {
  std::lock_guard<std::mutex> guard(dataLock_);
  return link::TranslateIn(codeTable_, text);
}

std::string TBasePolThread::TranslateOut(const std::string& text) const {
  std::lock_guard<std::mutex> guard(dataLock_);
  return link::TranslateOut(codeTable_, text);
}

void TBasePolThread::ClearEcrList() {
  std::lock_guard<std::mutex> guard(Lock);
  PollPos = 0;
  EcrCount = 0;
  EcrItems.fill(0);
}

void TBasePolThread::CopyEcrList(std::array<int, kMaxEcrs>& destination) const {
  std::lock_guard<std::mutex> guard(Lock);
  // EcrItems is indexed from 1 (entry 0 is unused), so entry i goes to destination[i-1]; unused
  // entries copy as 0.
  for (int i = 1; i <= kMaxEcrs; ++i) destination[i - 1] = EcrItems[i];
}

int TBasePolThread::GetEcrCount() const {
  std::lock_guard<std::mutex> guard(Lock);
  return EcrCount;
}

int TBasePolThread::GetPtpEcr() const {
  std::lock_guard<std::mutex> guard(Lock);
  return PtpEcr;
}

void TBasePolThread::QueueRequest(const std::string& text) {
  // TranslateOut takes dataLock_ itself, so the conversion is done before the lock below; the
  // mutex is not recursive.
  std::string converted = TranslateOut(Cut(text));
  {
    std::lock_guard<std::mutex> guard(dataLock_);
    inlineRequest_ = std::move(converted);
  }
  // The flag is set only after the text is stored, and InlineExchange reads the text only after it
  // has seen the flag.
  requestPending_.store(true);
}

void TBasePolThread::SetAnswer(const std::string& text) {
  std::string converted = TranslateOut(Cut(text));
  {
    std::lock_guard<std::mutex> guard(dataLock_);
    onlineAnswer_ = std::move(converted);
  }
  evOnlSendReq.Set();
}

void TBasePolThread::ReleaseCycle() {
  // The flag is set before the event, so an OnlineExchange woken by it sees the release and
  // returns without sending.
  cycleReleased_.store(true);
  evOnlSendReq.Set();
}

void TBasePolThread::StartNoise() {
  if (Com != nullptr) Com->StartNoise();
}

void TBasePolThread::StopNoise() {
  if (Com != nullptr) Com->StopNoise();
}

template <class Event, class... Args>
void TBasePolThread::Raise(const Event& event, Args&&... args) {
  std::lock_guard<std::mutex> guard(eventLock_);
  // The handler runs with eventLock_ held, so it must not call StopThread, which takes the same
  // lock.
  if (event) event(*this, std::forward<Args>(args)...);
}

void TBasePolThread::RunPollLoop(const std::string& where) {
  try {
    // Without Com the loop logs this error and returns at once, and Finished then turns true.
    if (Com == nullptr) throw std::runtime_error("Communication object not assigned !");
    Com->FreeEcr();
    // With cur -1 and last not kLinkOk, the first cycle cannot keep a take and always asks
    // NextEcr.
    int cur = -1;
    int prev = -1;
    int last = kLinkNoResult;
    std::string message;
    do {
      RunCycle(cur, prev, last, message);
    } while (!terminated_.load());
  } catch (const std::exception& e) {
    // Any exception ends the loop for good: it is logged under `where` and the thread finishes.
    support::LogException(where, e);
  } catch (...) {
    support::LogException(where, EUnknownError());
  }
}

void TBasePolThread::RunCycle(int& cur, int& prev, int& last, std::string& message) {
  // A TPolPTPThread keeps the ECR it has taken: while that ECR is still
  // its ECR, the cycle delivers the kept message again without a take.
  // (A TPolThread leaves PtpEcr at -1, so it takes in every cycle.)
  const bool kept = last == kLinkOk && KeepsTake(cur);
  if (!kept) {
    if (last == kLinkOk) Com->FreeEcr();
    prev = cur;
    cur = NextEcr();
    // With no ECR, the state is reset so that the cycle after the sleep takes again instead of
    // keeping a take.
    if (cur < 1) {
      SleepUntilEcr();
      cur = -1;
      last = kLinkNoResult;
      return;
    }
    // A failed take left nothing to free in the check above, so a wrap gets an extra free message.
    // Example: list 3,7, prev 7, cur 3, last a time-out, so FreeEcr runs before 3 is taken; a
    // single ECR (cur == prev) is freed the same way.
    if (cur <= prev && last != kLinkOk) Com->FreeEcr();
    std::string answer;
    last = Com->TakeEcr(cur, answer, kMaxText);
    if (last != kLinkOk) {
      // Only byte time-outs and bad checks are logged; an ECR that stays silent or a refused
      // answer moves on to the next cycle without a log entry.
      if (last == kLinkByteTimeOut || last == kLinkBadCrc)
        support::WriteLog("Take error: " + LinkResultText(last));
      return;
    }
    message = TranslateIn(Cut(answer));
  }
  // These are cleared before the events are raised, so only QueueRequest, SetAnswer or
  // ReleaseCycle calls made during this cycle count.
  requestPending_.store(false);
  evOnlSendReq.Reset();
  cycleReleased_.store(false);

  // Example: a 3-character message goes InLine, an 8-character one goes OnLine.
  const bool sent = message.size() <= kInlineMessageMax ? InlineExchange(cur, message)
                                                        : OnlineExchange(cur, message);
  if (kept && !sent) PauseIdleCycle();
}

bool TBasePolThread::KeepsTake(int cur) {
  std::lock_guard<std::mutex> guard(Lock);
  // For a TPolThread, PtpEcr is -1 while cur is at least 1, so no take is ever kept.
  return !PtpTakeVoid && PtpEcr == cur;
}

bool TBasePolThread::InlineExchange(int cur, const std::string& message) {
  const auto ecr = static_cast<std::uint8_t>(cur);
  Raise(OnInlineMessage, ecr, message, std::uint8_t{0});
  // Unless the handler called QueueRequest during the event (and no release came), nothing is
  // sent.
  if (cycleReleased_.load() || !requestPending_.load()) return false;

  std::string request;
  {
    std::lock_guard<std::mutex> guard(dataLock_);
    request = inlineRequest_;
  }
  int r = Com->SendBlock(request);
  if (r != kLinkOk) support::WriteLog("InLine SndErr: " + LinkResultText(r));
  requestPending_.store(false);
  Raise(OnInlineSent, ecr, static_cast<std::uint8_t>(r));
  // A release during OnInlineSent skips reading the answer; the request has already gone out, so
  // the exchange counts as sent.
  if (cycleReleased_.load()) return true;

  std::string answer;
  r = Com->GetBlock(answer, kMaxText, timings_.InlineAnswerWaitMs);
  if (r != kLinkOk) {
    support::WriteLog("InLine RcvErr: " + LinkResultText(r));
    answer.clear();
  }
  answer = TranslateIn(Cut(answer));
  Raise(OnInlineAnswer, ecr, answer, static_cast<std::uint8_t>(r));
  return true;
}

bool TBasePolThread::OnlineExchange(int cur, const std::string& message) {
  const auto ecr = static_cast<std::uint8_t>(cur);
  // Clears a Set left over from an earlier cycle, so that only a SetAnswer or ReleaseCycle made
  // after this point ends the wait.
  evOnlSendReq.Reset();
  Raise(OnOnlineMessage, ecr, message, std::uint8_t{0});
  if (cycleReleased_.load()) return false;

  if (!evOnlSendReq.WaitFor(timings_.OnlineAnswerWaitMs)) {
    Raise(OnNoAnswer, ecr, std::string(), std::uint8_t{0});
    support::WriteLog("No answer from application for " +
                      std::to_string(timings_.OnlineAnswerWaitMs) + " ms)");
    return false;
  }
  // ReleaseCycle sets the event too, and only this flag tells a release apart from an answer.
  if (cycleReleased_.load()) return false;

  evOnlSendReq.Reset();
  std::string answer;
  {
    std::lock_guard<std::mutex> guard(dataLock_);
    answer = onlineAnswer_;
  }
  const int r = Com->SendBlock(answer);
  if (r != kLinkOk) support::WriteLog("OnLine SndErr: " + LinkResultText(r));
  evOnlSendReq.Reset();
  Raise(OnOnlineSent, ecr, static_cast<std::uint8_t>(r));
  return true;
}

void TBasePolThread::SleepUntilEcr() {
  // The decision to sleep is taken under Lock, the lock AddEcr holds while
  // it wakes the loop: an ECR added at any moment after NextEcr is seen
  // here, and none can be missed.
  std::unique_lock<std::mutex> lock(Lock);
  sleeping_.store(true);
  wake_.wait(lock, [this] { return terminated_.load() || EcrCount > 0 || PtpEcr != -1; });
  sleeping_.store(false);
}

void TBasePolThread::PauseIdleCycle() {
  std::unique_lock<std::mutex> lock(Lock);
  // Other notifications, such as those from AddEcr, fail the predicate and wait again; only
  // termination ends the pause early.
  wake_.wait_for(lock, std::chrono::milliseconds(timings_.IdleRepeatPauseMs),
                 [this] { return terminated_.load(); });
}

}  // namespace tallyra::link
