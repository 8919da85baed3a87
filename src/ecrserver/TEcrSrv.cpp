#include "ecrserver/TEcrSrv.h"

#include <stdexcept>

#include "ecrserver/ServerState.h"
#include "link/ECommError.h"
#include "link/EcrWire.h"
#include "link/TPolPTPThread.h"
#include "link/TPolThread.h"
#include "link/TSimpleComObject.h"
#include "support/Log.h"
#include "support/Ticks.h"

namespace tallyra::ecrserver {

TEcrSrv::TEcrSrv(const std::string& portName, std::int32_t speed, int codeTableNo,
                 std::uint8_t options, std::uint8_t mode, void* owner, ApiCallback callback,
                 TEcrSrvSetup setup)
    : PortName(portName),
      CodeTableNo(codeTableNo),
      Options(options),
      Mode(mode),
      state_(ServerState()),
      owner_(owner),
      callback_(std::move(callback)),
      setup_(std::move(setup)) {
  {
    // A fresh table. Polling and the awaited event belonged to the poll
    // thread of the server before, which is gone: they start afresh too.
    Guard lock(state_.Lock);
    state_.Ecrs = TEcrs{};
    state_.PollingActive = false;
    state_.AwaitEcr = 0;
    state_.AwaitSet = 0;
  }
  try {
    if (Mode == 0) {
      thread_ = std::make_unique<link::TPolPTPThread>(this, setup_.PollTimings);
    } else if (Mode == 1) {
      thread_ = std::make_unique<link::TPolThread>(this, setup_.PollTimings);
    } else {
      throw std::invalid_argument("ECR server mode must be 0 or 1");
    }
    if (setup_.MakeCom) {
      com_ = setup_.MakeCom();
    } else {
      auto simple = std::make_unique<link::TSimpleComObject>(setup_.Lines ? setup_.Lines : link::RealLines(setup_.LineLimits));
      simple->OnReadError = [this, line = simple.get()] {
        {
          Guard lock(state_.Lock);
          if (!portFailed_) portFailureText_ = line->LineFailureText();
        }
        OnPortFailure();
      };
      com_ = std::move(simple);
    }
    com_->PortName = PortName;
    com_->SetSpeed(speed);
    com_->OnTake = [this](link::TBasicCommunicationObject&, std::uint8_t ecr,
                          const std::string& answer, bool& accept) {
      accept = AcceptTake(ecr, answer);
    };
    thread_->Com = com_.get();
    WireEvents();
    thread_->SetCodeTable(CodeTableNo);
    thread_->StopNoise();
    com_->Open();
    thread_->Resume();
  } catch (...) {
    Teardown();
    throw;
  }
}

TEcrSrv::~TEcrSrv() { Teardown(); }

// The thread is deleted while thread_ still points at it: until its loop
// has ended, an event in progress may still reach the thread through the
// handlers (a release, an answer, a request that attaches an ECR).
void TEcrSrv::Teardown() noexcept {
  if (thread_) {
    std::default_delete<link::TBasePolThread>()(thread_.get());
    (void)thread_.release();
  }
  com_.reset();
  support::Sleep(setup_.DestroyPauseMs);
}

void TEcrSrv::WireEvents() {
  link::TBasePolThread& t = *thread_;
  t.OnInlineMessage = [this](link::TBasePolThread&, std::uint8_t ecr, const std::string& text,
                             std::uint8_t) { OnInlineMessage(ecr, text); };
  t.OnInlineSent = [this](link::TBasePolThread&, std::uint8_t ecr, std::uint8_t result) {
    OnInlineSent(ecr, result);
  };
  t.OnInlineAnswer = [this](link::TBasePolThread&, std::uint8_t ecr, const std::string& text,
                            std::uint8_t result) { OnInlineAnswer(ecr, text, result); };
  t.OnOnlineMessage = [this](link::TBasePolThread&, std::uint8_t ecr, const std::string& text,
                             std::uint8_t) { OnOnlineMessage(ecr, text); };
  t.OnOnlineSent = [this](link::TBasePolThread&, std::uint8_t ecr, std::uint8_t result) {
    OnOnlineSent(ecr, result);
  };
  t.OnNoAnswer = [this](link::TBasePolThread&, std::uint8_t ecr, const std::string&,
                        std::uint8_t) { OnNoAnswer(ecr); };
}

bool TEcrSrv::FitsBlock(const std::string& text) const {
  const int row = link::PreambleRowOf(com_->Speed);
  if (row < 0) return true;  // the serial object reports an unknown speed itself
  const auto preamble = static_cast<std::size_t>(link::PreambleCount(row));
  return text.size() + 2 + preamble <= link::kMaxFrameText;
}

// Sending.

void TEcrSrv::SendToClient(ClientId client, const std::string& message) {
  if (client != 0 && callback_) callback_(owner_, client, message);
}

TEcrSrv::TTurn::TTurn(TEcrSrv& srv) : srv_(srv), lock_(srv.state_.Lock) {}

void TEcrSrv::TTurn::Send(ClientId client, const std::string& message) {
  if (client == 0) return;
  lock_.unlock();
  try {
    srv_.SendToClient(client, message);
  } catch (...) {
    lock_.lock();
    throw;
  }
  lock_.lock();
}

// The owners are read when each message goes out: the one before may have
// changed them.
void TEcrSrv::SendToSet(int ecr, int set, const std::string& message, TTurn& turn) {
  if (!IsValidEcr(ecr) || !IsValidSet(set)) return;
  turn.Send(state_.Ecrs[ecr].Set(set).Owner, message);
  if (set % 2 == 1) turn.Send(state_.Ecrs[ecr].Set(set + 1).Owner, message);
}

void TEcrSrv::SendToSubscribers(int ecr, const std::string& message, TTurn& turn) {
  if (!IsValidEcr(ecr)) return;
  const TEcr& e = state_.Ecrs[ecr];
  for (int i = 0; i < e.SubscriberCount && i < kMaxSubscribers; ++i) {
    turn.Send(e.Subscribers[static_cast<std::size_t>(i)], message);
  }
}

void TEcrSrv::SendToSet(int ecr, int set, const std::string& message) {
  TTurn turn(*this);
  SendToSet(ecr, set, message, turn);
}

void TEcrSrv::SendToSubscribers(int ecr, const std::string& message) {
  TTurn turn(*this);
  SendToSubscribers(ecr, message, turn);
}

// The outstanding request.

void TEcrSrv::PrepareResultLocked(std::uint8_t set, std::uint8_t code, std::uint8_t ecr,
                                  const std::string& text1, const std::string& text2) {
  TWaitRes& w = state_.WaitRes;
  w.Set = set;
  w.Code = code;
  w.Ecr = ecr;
  w.Text2 = text2;
  w.Confirm = false;
  w.Text1 = text1;
}

void TEcrSrv::PrepareResult(std::uint8_t set, std::uint8_t code, std::uint8_t ecr,
                            const std::string& text1, const std::string& text2) {
  Guard lock(state_.Lock);
  PrepareResultLocked(set, code, ecr, text1, text2);
}

// Reports the outstanding request: a result held for confirmation is
// stored in its SET first (and the application told with ConfirmCode);
// the SET's command state goes back to idle; with option bit 0, a SET
// whose answer is held gets nothing now. The request stays in place until
// the next PrepareResult.
void TEcrSrv::DeliverResult(std::uint8_t result, TTurn& turn) {
  TWaitRes& w = state_.WaitRes;
  if (w.Set == 0) return;
  if (!IsValidEcr(w.Ecr) || !IsValidSet(w.Set)) return;
  TSetDescr& d = state_.Ecrs[w.Ecr].Set(w.Set);
  if (w.Confirm) {
    d.Held = 1;
    d.HeldText2 = w.Text2;
    d.HeldCode = w.Code;
    d.HeldText1 = w.Text1;
    w.Confirm = false;
    w.Code = w.ConfirmCode;
  }
  d.PendingCmd = 0;
  d.PendingState = kPendingIdle;
  if ((d.Held & Options & 1) != 0) return;
  SendToSet(w.Ecr, w.Set, BuildApiMessage(w.Set, w.Code, w.Ecr, result, w.Text1, w.Text2), turn);
}

void TEcrSrv::DeliverResult(std::uint8_t result) {
  TTurn turn(*this);
  DeliverResult(result, turn);
}

// Attaching and detaching. attachLock_ keeps each whole; the state lock is
// let go while the poll thread is called, since the thread's own events
// (the take filter among them) need it.

void TEcrSrv::AttachEcr(int ecr) {
  if (!IsValidEcr(ecr)) return;
  std::lock_guard<std::mutex> attach(attachLock_);
  bool first = false;
  {
    Guard lock(state_.Lock);
    first = state_.Ecrs[ecr].UseCount == 0;
  }
  if (first) {
    thread_->AddEcr(ecr);
    bool start = false;
    {
      Guard lock(state_.Lock);
      start = !state_.PollingActive;
    }
    if (start) {
      thread_->StartNoise();
      thread_->ReleaseCycle();
      Guard lock(state_.Lock);
      state_.PollingActive = true;
    }
  }
  Guard lock(state_.Lock);
  std::uint8_t& count = state_.Ecrs[ecr].UseCount;
  if (count < 255) ++count;
}

void TEcrSrv::DetachEcr(int ecr) {
  if (!IsValidEcr(ecr)) return;
  std::lock_guard<std::mutex> attach(attachLock_);
  {
    Guard lock(state_.Lock);
    std::uint8_t& count = state_.Ecrs[ecr].UseCount;
    if (count == 0) return;
    if (--count != 0) return;
  }
  try {
    thread_->RemoveEcr(ecr);
  } catch (const link::ECommError& error) {
    // A one-ECR thread frees the ECR on the line at once; on a port that
    // has failed there is no line. The ECR is off the list all the same,
    // and freeing the SET must go on.
    support::LogException("TEcrSrv.DetachEcr", error);
  }
  {
    Guard lock(state_.Lock);
    for (int n = kFirstEcr; n <= kLastEcr; ++n) {
      if (state_.Ecrs[n].UseCount > 0) return;
    }
    state_.PollingActive = false;
  }
  thread_->StopNoise();
}

// Numbering.

std::int32_t TEcrSrv::TransNumber(int ecr) {
  Guard lock(state_.Lock);
  return state_.Numbering.TransNumber(ecr);
}

std::int32_t TEcrSrv::NewTransaction(int ecr) {
  Guard lock(state_.Lock);
  return state_.Numbering.NewTransaction(ecr);
}

std::uint16_t TEcrSrv::NextMsgNo(int ecr) {
  Guard lock(state_.Lock);
  return state_.Numbering.NextMsgNo(ecr);
}

std::uint16_t TEcrSrv::CurrentMsgNo(int ecr) {
  Guard lock(state_.Lock);
  return state_.Numbering.CurrentMsgNo(ecr);
}

// Take filter: an answer to a take is acknowledged when it is short (a
// plain status), when it asks for a receipt record (type A), or when the
// SET that serves its type has an owner. Field 1 is the ECR's six-digit
// number, so the search for the three ";" that end fields 1 to 3 starts
// at the 6th character; the type's last character stands before the third.
bool TEcrSrv::AcceptTake(int ecr, const std::string& answer) {
  if (answer.size() < 8) return true;
  int separators = 0;
  std::size_t third = 0;
  for (std::size_t i = 5; i < answer.size(); ++i) {
    if (answer[i] == ';' && ++separators == 3) {
      third = i;
      break;
    }
  }
  if (separators < 3) return false;
  const char type = answer[third - 1];
  if (type == 'A') return true;
  const int set = TypeSet(type);
  if (set == 0 || !IsValidEcr(ecr)) return false;
  Guard lock(state_.Lock);
  return state_.Ecrs[ecr].Set(set).Owner != 0;
}

// The port failure handler runs on the poll thread, in the middle of an
// exchange that the closed port ends with a time-out. In this order: the
// server is marked, so that takes and commands are refused from now on;
// the poll list is kept and emptied and the port closed without a free
// message; then the application is told of every command that will never
// be answered. Only the first failure counts: the list copy stays the one
// taken then.
void TEcrSrv::OnPortFailure() {
  {
    Guard lock(state_.Lock);
    if (portFailed_) return;
    portFailed_ = true;
  }
  std::array<int, link::TBasePolThread::kMaxEcrs> list{};
  thread_->CopyEcrList(list);
  {
    Guard lock(state_.Lock);
    ecrListCopy_ = list;
  }
  thread_->ClearEcrList();
  com_->Close(true);
  TTurn turn(*this);
  EndPendingCommands(turn);
}

// Each command of SETs 5 and 13 that is queued or with the ECR ends with
// result 24, by ECR number and SET. A command already handed to the poll
// thread is the outstanding request and is reported with its texts; the
// request is then void, so the exchange that the failure cut short
// reports nothing more. An ECR event that waited for the application's
// answer waits no more.
void TEcrSrv::EndPendingCommands(TTurn& turn) {
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  answerHandedOver_ = false;
  for (int ecr = kFirstEcr; ecr <= kLastEcr; ++ecr) {
    for (int set : {5, 13}) {
      TSetDescr& d = state_.Ecrs[ecr].Set(set);
      if (d.PendingCmd == 0) continue;
      const auto n = static_cast<std::uint8_t>(ecr);
      const auto s = static_cast<std::uint8_t>(set);
      TWaitRes& w = state_.WaitRes;
      std::string message;
      if (w.Set == s && w.Ecr == n && d.PendingState == kPendingSent) {
        message = BuildApiMessage(s, w.Code, n, kApiCannotOpenPort, w.Text1, w.Text2);
        w = TWaitRes{};
      } else {
        message = BuildApiMessage(s, d.PendingCmd, n, kApiCannotOpenPort, {}, d.PendingText);
      }
      d.PendingCmd = 0;
      d.PendingState = kPendingIdle;
      SendToSet(ecr, set, message, turn);
    }
  }
  state_.WaitRes.Set = 0;
}

// Read access.

TSetDescr TEcrSrv::SetState(int ecr, int set) const {
  if (!IsValidEcr(ecr) || !IsValidSet(set)) return {};
  Guard lock(state_.Lock);
  return state_.Ecrs[ecr].Set(set);
}

TEcr TEcrSrv::EcrState(int ecr) const {
  if (!IsValidEcr(ecr)) return {};
  Guard lock(state_.Lock);
  return state_.Ecrs[ecr];
}

TWaitRes TEcrSrv::WaitRes() const {
  Guard lock(state_.Lock);
  return state_.WaitRes;
}

std::pair<int, int> TEcrSrv::Awaiting() const {
  Guard lock(state_.Lock);
  return {state_.AwaitEcr, state_.AwaitSet};
}

bool TEcrSrv::PollingActive() const {
  Guard lock(state_.Lock);
  return state_.PollingActive;
}

bool TEcrSrv::PortFailed() const {
  Guard lock(state_.Lock);
  return portFailed_;
}

std::string TEcrSrv::PortFailureText() const {
  Guard lock(state_.Lock);
  return portFailureText_;
}

std::array<int, link::TBasePolThread::kMaxEcrs> TEcrSrv::EcrListCopy() const {
  Guard lock(state_.Lock);
  return ecrListCopy_;
}

}  // namespace tallyra::ecrserver
