#include "report/TReportSession.h"

#include <stdexcept>
#include <thread>
#include <utility>

#include "support/Log.h"

namespace tallyra::report {

namespace {

void Pause(std::chrono::milliseconds time) {
  if (time.count() > 0) std::this_thread::sleep_for(time);
}

}  // namespace

TReportSession::TReportSession(support::IDispatcher& dispatcher, TReportMessages messages,
                               TReportSessionSetup setup)
    : dispatcher_(dispatcher), messages_(std::move(messages)), setup_(std::move(setup)) {}

TReportSession::~TReportSession() {
  FreeServer();
  alive_.reset();
}

bool TReportSession::Running() const {
  std::lock_guard lock(mutex_);
  return state_ != TState::Idle;
}

bool TReportSession::HoldsServer() const {
  std::lock_guard lock(mutex_);
  return server_ != nullptr;
}

bool TReportSession::Start(const TReportParameters& parameters) {
  std::unique_ptr<TTimeToLive> finishedTimer;
  {
    std::lock_guard lock(mutex_);
    if (state_ != TState::Idle || server_) return false;
    state_ = TState::Taking;
    ++generation_;
    parameters_ = parameters;
    accepted_ = false;
    finishedTimer = std::move(timer_);
  }
  finishedTimer.reset();  // the timer of an earlier attempt has ended; join it

  std::unique_ptr<ecrserver::TEcrSrv> server;
  try {
    server = std::make_unique<ecrserver::TEcrSrv>(
        PortName, Speed, kCodeTableNo, kOptions, kMode, this,
        [this](void* owner, std::uint16_t client, const std::string& message) {
          HandleApiAnswer(owner, client, message);
        },
        setup_.Server);
  } catch (...) {
    std::lock_guard lock(mutex_);
    state_ = TState::Idle;
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    server_ = std::move(server);
  }
  Pause(setup_.ServerPause);
  {
    std::lock_guard lock(mutex_);
    ownerInServer_ = true;
  }
  const auto leftServer = [this] {
    {
      std::lock_guard lock(mutex_);
      ownerInServer_ = false;
    }
    ownerLeft_.notify_all();
  };
  try {
    // The answer comes before the call returns: OnSetTaken sends the
    // report command and starts its timer from here, and the server goes
    // on with the take after that.
    Send(kTakeCode, {});
  } catch (...) {
    leftServer();
    std::lock_guard lock(mutex_);
    state_ = TState::Failed;
    throw;
  }
  leftServer();
  return true;
}

void TReportSession::HandleApiAnswer(void* /*owner*/, std::uint16_t /*clientId*/,
                                     const std::string& message) {
  const ecrserver::TApiMessage answer = ecrserver::SplitApiMessage(message);
  if (answer.Set != kReportSet) return;
  switch (answer.Code) {
    case kTakeCode: OnSetTaken(answer); break;
    case kReportCode: OnReportAnswer(answer); break;
    case kConfirmCode: OnConfirmAnswer(answer); break;
    case kReleaseCode: OnSetReleased(answer); break;
    default: break;
  }
}

// In the owner's thread, inside Start.
void TReportSession::OnSetTaken(const ecrserver::TApiMessage& answer) {
  if (answer.Result != ecrserver::kApiNoError) {
    throw std::runtime_error(ecrserver::ApiResultText(answer.Result));
  }
  std::string command;
  {
    std::lock_guard lock(mutex_);
    if (state_ != TState::Taking) return;
    command = BuildReportCommand(parameters_);  // may raise: the session fails
    state_ = TState::WaitingReport;
    timer_ = MakeTimerLocked(setup_.AnswerTimeLimit, TState::WaitingReport);
  }
  Send(kReportCode, command);
  // Started after the send, as the answer may already have come and
  // stopped it: a stopped timer ends at once.
  std::lock_guard lock(mutex_);
  if (timer_) timer_->Start();
}

// On the poll thread (or at once, for a refused request).
void TReportSession::OnReportAnswer(const ecrserver::TApiMessage& answer) {
  // An ECR that refuses the command ("E...", result 13) has answered: that
  // is an answer other than "D", so no report follows. Any other failure
  // means no answer came; ending the poll thread over it would help
  // nobody, so the timer runs on and ends the session with "No response
  // from the ECR!". A line that has gone (a serial device server that
  // closed the connection, a pulled adapter) brings no answer any more:
  // the session ends now, as at the time-out, saying what happened.
  if (answer.Result == ecrserver::kApiCannotOpenPort) {
    support::WriteLog("TfmTypeReport.HandleApiAnswer: " + ecrserver::ApiResultText(answer.Result));
    ExpireTimerIn(TState::WaitingReport);
    return;
  }
  if (answer.Result != ecrserver::kApiNoError && answer.Result != ecrserver::kApiEcrError) {
    support::WriteLog("TfmTypeReport.HandleApiAnswer: " + ecrserver::ApiResultText(answer.Result));
    return;
  }
  const bool reportFollows = answer.Result == ecrserver::kApiNoError && answer.Text2 == kAcceptedAnswer;
  std::unique_ptr<TTimeToLive> reportTimer;
  {
    std::lock_guard lock(mutex_);
    if (state_ != TState::WaitingReport) return;  // the time-out came first
    state_ = reportFollows ? TState::Confirming : TState::Releasing;
    if (timer_) timer_->Stop();
    if (reportFollows) {
      // The confirmation and the release get a time limit of their own,
      // running before "U;" is handed over.
      reportTimer = std::move(timer_);
      timer_ = MakeTimerLocked(setup_.ConfirmTimeLimit, TState::Confirming);
      timer_->Start();
    }
  }
  // The report command's timer has stopped; a time-out of it that had
  // begun finds the session past WaitingReport and does nothing.
  reportTimer.reset();
  if (reportFollows) {
    Send(kConfirmCode, kConfirmText);
  } else {
    Send(kReleaseCode, {});
  }
}

// On the poll thread. Anything but "D" in the text means no report; but a
// line that went before the ECR could answer says so, not "no reports".
void TReportSession::OnConfirmAnswer(const ecrserver::TApiMessage& answer) {
  if (answer.Result == ecrserver::kApiCannotOpenPort) {
    support::WriteLog("TfmTypeReport.HandleApiAnswer: " + ecrserver::ApiResultText(answer.Result));
    ExpireTimerIn(TState::Confirming);
    return;
  }
  {
    // Accepted with the state: a time-out of the confirmation either came
    // first (the answer is ignored) or finds the session releasing and
    // takes the acceptance back.
    std::lock_guard lock(mutex_);
    if (state_ != TState::Confirming) return;
    state_ = TState::Releasing;
    if (answer.Text2 == kAcceptedAnswer) accepted_ = true;
  }
  Send(kReleaseCode, {});
}

// On the poll thread, inside the Send of the release.
void TReportSession::OnSetReleased(const ecrserver::TApiMessage& answer) {
  if (answer.Result != ecrserver::kApiNoError) {
    // The server is freed all the same, which frees the SET; the session
    // must end rather than wait for a release that never comes.
    support::WriteLog("TfmTypeReport.HandleApiAnswer: " + ecrserver::ApiResultText(answer.Result));
  }
  unsigned generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (state_ != TState::Releasing) return;
    state_ = TState::Closing;
    generation = generation_;
    if (timer_) timer_->Stop();  // the confirmation's timer, if one runs
  }
  PostToOwner(generation, [this, generation] { SetReleased(generation); });
}

void TReportSession::SetReleased(unsigned generation) {
  {
    // A Start run in a thread of the owner's other than this one may not
    // have left the server yet (a fast ECR): it is freed after that.
    std::unique_lock lock(mutex_);
    ownerLeft_.wait(lock, [this] { return !ownerInServer_; });
  }
  Pause(setup_.ServerPause);
  TakeServer().reset();
  Pause(setup_.ServerPause);
  {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || state_ != TState::Closing) return;
    state_ = TState::Idle;
  }
  if (accepted_) {
    Finish(TReportSessionEnd::Accepted, {});
  } else {
    Finish(TReportSessionEnd::NoReports, messages_.NoReportInTheInterval);
  }
}

std::unique_ptr<TTimeToLive> TReportSession::MakeTimerLocked(std::chrono::milliseconds limit,
                                                              TState guarded) {
  auto timer = std::make_unique<TTimeToLive>(limit);
  timer->OnTimeOut = [this, generation = generation_, guarded] { AnswerTimedOut(generation, guarded); };
  return timer;
}

void TReportSession::ExpireTimerIn(TState state) {
  std::lock_guard lock(mutex_);
  if (state_ == state && timer_) timer_->Expire();
}

void TReportSession::AnswerTimedOut(unsigned generation, TState guarded) {
  {
    std::unique_lock lock(mutex_);
    if (generation != generation_) return;
    const bool inTime = guarded == TState::Confirming
                            ? state_ != TState::Confirming && state_ != TState::Releasing
                            : state_ != guarded;
    if (inTime) return;
    state_ = TState::TimedOut;  // a late answer is ignored from now on
    accepted_ = false;          // nothing is read after a confirmation that did not end
    // The take that started the timer may still be running in the server
    // on the owner's thread: the server is freed once it has returned.
    ownerLeft_.wait(lock, [this] { return !ownerInServer_; });
  }
  Pause(setup_.TimeOutPause);
  std::unique_ptr<ecrserver::TEcrSrv> server = TakeServer();
  // When the line went during the session (a serial device server that
  // closed the connection), what the server did is the message; a line
  // that was busy before the first take has an ECR still sending.
  std::string message = server ? server->PortFailureText() : std::string();
  const bool stillSending = message.empty() && server && server->Com().LineBusyAtFirstTake();
  if (stillSending) message = messages_.EcrStillSending;
  if (message.empty()) message = messages_.NoResponseFromECR;
  server.reset();
  Pause(setup_.TimeOutPause);
  PostToOwner(generation, [this, generation, message, stillSending] {
    {
      std::lock_guard lock(mutex_);
      if (generation != generation_ || state_ != TState::TimedOut) return;
      state_ = TState::Idle;
    }
    Finish(stillSending ? TReportSessionEnd::EcrStillSending : TReportSessionEnd::NoResponse, message);
  });
}

void TReportSession::FreeServer() {
  std::unique_ptr<TTimeToLive> timer;
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    state_ = TState::Idle;
    if (timer_) timer_->Stop();
    timer = std::move(timer_);
  }
  timer.reset();  // waits for a time-out that is freeing the server now
  TakeServer().reset();
}

void TReportSession::Send(std::uint8_t code, const std::string& text2) {
  ecrserver::TEcrSrv* server = nullptr;
  {
    std::lock_guard lock(mutex_);
    server = server_.get();
  }
  // Whoever frees the server waits for its poll thread first, so a call
  // from that thread still finds it whole.
  if (server != nullptr) {
    server->ProcessApiMessage(ecrserver::BuildApiMessage(kReportSet, code, EcrNumber, 0, {}, text2));
  }
}

void TReportSession::PostToOwner(unsigned generation, std::function<void()> call) {
  std::weak_ptr<int> alive = alive_;
  dispatcher_.Post([this, alive, generation, call = std::move(call)] {
    if (alive.expired()) return;
    {
      std::lock_guard lock(mutex_);
      if (generation != generation_) return;
    }
    call();
  });
}

std::unique_ptr<ecrserver::TEcrSrv> TReportSession::TakeServer() {
  std::lock_guard lock(mutex_);
  return std::move(server_);
}

void TReportSession::Finish(TReportSessionEnd end, const std::string& message) {
  if (OnFinished) OnFinished(end, message);
}

}  // namespace tallyra::report
