// Requests from the application: validation and dispatch, taking and
// freeing SETs, queuing commands, answering ECR events, and the InLine
// exchange that carries a queued SET 5 command to the ECR.
#include <algorithm>
#include <utility>

#include "ecrserver/ServerState.h"
#include "ecrserver/TEcrSrv.h"
#include "link/FieldString.h"

namespace tallyra::ecrserver {
namespace {

constexpr char kSep = ';';
constexpr const char* kApiTag = "ECRSRVAPI";

enum class Op {
  None, TakeWork, FreeWork, TakeMonitor, FreeMonitor, Reset, State, Queue, Answer, AnswerC, Finish
};

// The operation of (set, code) for set 1..14 and code 1..19.
Op Operation(int set, int code) {
  if (set % 2 == 0) {
    if (code == 1) return Op::TakeMonitor;
    if (code == 2) return Op::FreeMonitor;
    return Op::None;
  }
  if (code == 1) return Op::TakeWork;
  if (code == 2) return Op::FreeWork;
  switch (set) {
    case 1:
    case 9:
    case 11:
      switch (code) {
        case 3: return Op::Reset;
        case 4: return Op::Answer;
        case 5: return Op::Finish;
        case 7: return Op::State;
        case 8: return set == 11 ? Op::None : Op::AnswerC;
        case 9: return set == 9 ? Op::Finish : Op::None;
        default: return Op::None;
      }
    case 5:
      switch (code) {
        case 3: return Op::Reset;
        case 7: return Op::State;
        case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12: case 13: case 17:
        case 19:
          return Op::Queue;
        default: return Op::None;
      }
    case 13:
      if (code == 3) return Op::Reset;
      if (code == 7) return Op::State;
      if (code == 4 || code == 5 || code == 6 || (code >= 8 && code <= 18)) return Op::Queue;
      return Op::None;
    default:  // 3 and 7
      return Op::None;
  }
}

// The SETs that must all be free on the ECR before `set` can be taken.
std::vector<int> SetConflicts(int set) {
  switch (set) {
    case 1: return {1, 3, 7};
    case 3: return {1, 3, 7, 9, 11, 13};
    case 5: return {5, 7};
    case 7: return {1, 3, 5, 7, 9, 11};
    case 9: return {3, 7, 9};
    case 11: return {3, 7, 11};
    case 13: return {3, 13};
    default: return {set};
  }
}

// The password of SETs 1..14 and, 15th, of subscriptions: all empty here.
const std::string& SetPassword(int /*index*/) {
  static const std::string empty;
  return empty;
}
constexpr int kSubscriptionPassword = 15;

// Field 1 of the request's text, the password.
std::string PasswordOf(const std::string& text2) {
  return link::GetField(text2 + ";", 1, kSep);
}

// The letters that precede a queued SET 5 command on its way to the ECR.
std::string CommandLetters(int code) {
  switch (code) {
    case 4: return "R";
    case 5: return "P";
    case 6: return "W";
    case 8: return "T";
    case 9: return "I";
    case 10: return "C";
    case 11: return "Y";
    case 12: return "Z";
    case 13: return "B";
    case 19: return "G";
    default: return "";  // 17: sent as it is
  }
}

}  // namespace

struct TEcrSrv::TRequest {
  ClientId Client = 0;
  std::uint8_t Set = 0;
  std::uint8_t Code = 0;
  std::uint8_t Ecr = 0;
  std::string Text2;
};

void TEcrSrv::ProcessApiMessage(const std::string& message) {
  ProcessApiMessage(kLocalClient, message);
}

void TEcrSrv::ProcessApiMessage(ClientId client, const std::string& message) {
  const TApiMessage m = SplitApiMessage(message);
  const TRequest r{client, m.Set, m.Code, m.Ecr, m.Text2};
  TTurn turn(*this);
  const auto toClientOnly = [&](std::uint8_t result) {
    turn.Send(client, BuildApiMessage(r.Set, r.Code, r.Ecr, result, {}, {}));
  };
  if (r.Set == 255) {
    Identify(r, turn);
  } else if (r.Set == 254) {
    Subscription(r, turn);
  } else if (!IsValidSet(r.Set)) {
    toClientOnly(kApiUnknownSet);
  } else if (r.Code < 1 || r.Code > 19) {
    toClientOnly(kApiUnknownCommand);
  } else if (!IsValidEcr(r.Ecr)) {
    toClientOnly(kApiWrongEcr);
  } else if (Operation(r.Set, r.Code) == Op::None) {
    Reply(r, kApiUnknownCommand, turn);
  } else {
    // The monitor sees the request itself before it runs.
    if (r.Set % 2 == 1) {
      turn.Send(state_.Ecrs[r.Ecr].Set(r.Set + 1).Owner,
                std::string(message.substr(0, kApiMessageMax)));
    }
    RunOperation(r, turn);
  }
}

void TEcrSrv::RunOperation(const TRequest& r, TTurn& turn) {
  switch (Operation(r.Set, r.Code)) {
    case Op::TakeWork: TakeWork(r, turn); break;
    case Op::FreeWork:
    case Op::FreeMonitor: Free(r, turn); break;
    case Op::TakeMonitor: TakeMonitor(r, turn); break;
    case Op::Reset: Reset(r, turn); break;
    case Op::State: State(r, turn); break;
    case Op::Queue: Queue(r, turn); break;
    case Op::Answer:
    case Op::AnswerC: AnswerEvent(r, turn); break;
    case Op::Finish: Finish(r, turn); break;
    case Op::None: break;
  }
}

// To the requesting client and, for a working SET, to its monitor's owner.
void TEcrSrv::Reply(const TRequest& r, std::uint8_t result, TTurn& turn,
                    const std::string& text2) const {
  const std::string message = BuildApiMessage(r.Set, r.Code, r.Ecr, result, {}, text2);
  turn.Send(r.Client, message);
  if (IsValidSet(r.Set) && r.Set % 2 == 1 && IsValidEcr(r.Ecr)) {
    turn.Send(state_.Ecrs[r.Ecr].Set(r.Set + 1).Owner, message);
  }
}

void TEcrSrv::Identify(const TRequest& r, TTurn& turn) const {
  if (r.Code != 1) return;
  const std::string text = std::string("ECRSRVAPI;") + Version + ";" +
                           std::to_string(kLocalClient) + ";";
  turn.Send(r.Client, BuildApiMessage(r.Set, r.Code, r.Ecr, kApiNoError, {}, text));
}

// Subscriptions name their ECR like every other request; one outside
// 1..99 is refused with "Wrong ECR number" before the table is touched.
void TEcrSrv::Subscription(const TRequest& r, TTurn& turn) {
  const auto answer = [&](std::uint8_t result) {
    turn.Send(r.Client, BuildApiMessage(r.Set, r.Code, r.Ecr, result, {}, {}));
  };
  if (r.Code != 1 && r.Code != 2) return;
  if (!IsValidEcr(r.Ecr)) {
    answer(kApiWrongEcr);
    return;
  }
  TEcr& e = state_.Ecrs[r.Ecr];
  if (r.Code == 1) {
    if (e.SubscriberCount >= kMaxSubscribers) {
      answer(kApiSetTaken);
    } else if (PasswordOf(r.Text2) != SetPassword(kSubscriptionPassword)) {
      answer(kApiWrongPassword);
    } else {
      // Answered first, then listed: the subscriber's first message is
      // the answer to its subscription.
      answer(kApiNoError);
      if (e.SubscriberCount < kMaxSubscribers) e.Subscribers[e.SubscriberCount++] = r.Client;
    }
    return;
  }
  const auto begin = e.Subscribers.begin();
  const auto end = begin + std::min<int>(e.SubscriberCount, kMaxSubscribers);
  const auto found = std::find(begin, end, r.Client);
  if (found == end) {
    answer(kApiSetNotYours);
    return;
  }
  std::move(found + 1, end, found);
  *(end - 1) = 0;
  --e.SubscriberCount;
  answer(kApiNoError);
}

void TEcrSrv::TakeWork(const TRequest& r, TTurn& turn) {
  {
    const TEcr& e = state_.Ecrs[r.Ecr];
    for (int s : SetConflicts(r.Set)) {
      if (e.Set(s).Owner != 0) {
        Reply(r, kApiSetTaken, turn, kApiTag);
        return;
      }
    }
  }
  if (PasswordOf(r.Text2) != SetPassword(r.Set)) {
    Reply(r, kApiWrongPassword, turn, kApiTag);
    return;
  }
  if (portFailed_) {
    Reply(r, kApiCannotOpenPort, turn, kApiTag);
    return;
  }
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  d.Owner = r.Client;
  d.PendingCmd = 0;
  d.PendingState = kPendingIdle;
  d.Held = 0;
  d.HeldCode = 0;
  d.HeldText2.clear();
  d.HeldText1.clear();

  // Attaching calls the poll thread, so the lock goes meanwhile. When it
  // raises, the SET stays owned and nobody is answered.
  turn.Lock().unlock();
  try {
    AttachEcr(r.Ecr);
  } catch (...) {
    turn.Lock().lock();
    throw;
  }
  turn.Lock().lock();

  const bool quiet = r.Set == 13 && (Options & 1) != 0;
  const std::string answer = BuildApiMessage(r.Set, r.Code, r.Ecr, kApiNoError, {}, kApiTag);
  turn.Send(r.Client, quiet ? BuildApiMessage(r.Set, r.Code, r.Ecr, kApiNoError, {}, {}) : answer);
  turn.Send(state_.Ecrs[r.Ecr].Set(r.Set + 1).Owner, answer);
}

// The client is answered before the SET becomes its own: nothing for the
// monitor reaches it ahead of the answer to its take. A take by another
// client that got in while the answer went out keeps the SET.
void TEcrSrv::TakeMonitor(const TRequest& r, TTurn& turn) {
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != 0) {
    Reply(r, kApiSetTaken, turn);
  } else if (PasswordOf(r.Text2) != SetPassword(r.Set)) {
    Reply(r, kApiWrongPassword, turn);
  } else {
    Reply(r, kApiNoError, turn);
    if (d.Owner != 0) return;
    d.Owner = r.Client;
    d.PendingCmd = 0;
    d.PendingState = kPendingIdle;
  }
}

// FreeWork and FreeMonitor: freeing a working SET also detaches its ECR.
void TEcrSrv::Free(const TRequest& r, TTurn& turn) {
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Reply(r, kApiSetNotYours, turn);
    return;
  }
  d.Owner = 0;
  d.PendingCmd = 0;
  d.PendingState = kPendingIdle;
  if (r.Set % 2 == 1) {
    turn.Lock().unlock();
    try {
      DetachEcr(r.Ecr);
    } catch (...) {
      turn.Lock().lock();
      throw;
    }
    turn.Lock().lock();
  }
  Reply(r, kApiNoError, turn);
}

void TEcrSrv::Reset(const TRequest& r, TTurn& turn) {
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Reply(r, kApiSetNotYours, turn);
    return;
  }
  d.PendingState = kPendingIdle;
  d.PendingCmd = 0;
  d.Held = 0;
  d.HeldText2.clear();
  d.HeldText1.clear();
  d.HeldCode = 0;
  Reply(r, kApiNoError, turn);
}

void TEcrSrv::State(const TRequest& r, TTurn& turn) const {
  const TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  Reply(r, d.Owner != r.Client ? kApiSetNotYours : d.PendingState, turn);
}

// After a port failure nothing can carry a command to the ECR any more.
void TEcrSrv::Queue(const TRequest& r, TTurn& turn) {
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Reply(r, kApiSetNotYours, turn);
  } else if (portFailed_) {
    Reply(r, kApiCannotOpenPort, turn);
  } else if (d.PendingCmd != 0) {
    Reply(r, kApiEcrBusy, turn);
  } else {
    d.PendingCmd = r.Code;
    d.PendingState = kPendingQueued;
    d.PendingText = r.Text2;
  }
}

// Answer (code 4) and AnswerC (code 8) to the ECR event that waits on this
// SET. The check that the event still waits and the hand-over of the text
// to the poll thread are one step under the lock: the thread's end of the
// wait (OnNoAnswer) takes the same lock, so an answer either reaches this
// wait or is refused, and never waits for the next exchange. The result
// is prepared before the thread gets the text, so that the thread's
// report of the sending always finds it.
void TEcrSrv::AnswerEvent(const TRequest& r, TTurn& turn) {
  const TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Reply(r, kApiSetNotYours, turn);
    return;
  }
  if (portFailed_) {
    Reply(r, kApiCannotOpenPort, turn);
    return;
  }
  if (r.Ecr != state_.AwaitEcr || r.Set != state_.AwaitSet) {
    Reply(r, kApiAnswerTooLate, turn);
    return;
  }
  const std::string text = link::CutFieldString(r.Code == 8 ? "C;" + r.Text2 : r.Text2);
  if (!FitsBlock(text)) {
    Reply(r, kApiBufferOverflow, turn);
    return;
  }
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  PrepareResultLocked(r.Set, r.Code, r.Ecr, {}, text);
  answerHandedOver_ = true;
  thread_->SetAnswer(text);
}

// As for an answer, the check and the release are one step under the
// lock: a release that comes as the wait runs out lands on this exchange,
// never on the next one (where it could cut an InLine command short after
// it was sent, so that it went out again).
void TEcrSrv::Finish(const TRequest& r, TTurn& turn) {
  const TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Reply(r, kApiSetNotYours, turn);
  } else if (r.Ecr == state_.AwaitEcr && r.Set == state_.AwaitSet) {
    thread_->ReleaseCycle();
    state_.AwaitEcr = 0;
    state_.AwaitSet = 0;
    Reply(r, kApiNoError, turn);
  } else {
    Reply(r, kApiAnswerTooLate, turn);
  }
}

// The InLine exchange of a queued SET 5 command.

void TEcrSrv::OnInlineMessage(int ecr, const std::string& /*message*/) {
  if (!IsValidEcr(ecr)) return;
  TTurn turn(*this);
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  const TSetDescr& d = state_.Ecrs[ecr].Set(5);
  if (d.PendingCmd == 0) {
    thread_->ReleaseCycle();
    return;
  }
  PrepareResultLocked(5, d.PendingCmd, static_cast<std::uint8_t>(ecr), {}, d.PendingText);
  std::string request = link::CutFieldString(CommandLetters(d.PendingCmd) + d.PendingText);
  if (FitsBlock(request)) {
    thread_->QueueRequest(request);
  } else {
    thread_->ReleaseCycle();
    DeliverResult(kApiBufferOverflow, turn);
  }
}

void TEcrSrv::OnInlineSent(int ecr, std::uint8_t result) {
  if (!IsValidEcr(ecr)) return;
  TTurn turn(*this);
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  if (result == 0) {
    state_.Ecrs[ecr].Set(5).PendingState = kPendingSent;
  } else {
    DeliverResult(ApiResultOfLink(result), turn);
    thread_->ReleaseCycle();
  }
}

void TEcrSrv::OnInlineAnswer(int ecr, const std::string& answer, std::uint8_t result) {
  if (!IsValidEcr(ecr)) return;
  TTurn turn(*this);
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  TSetDescr& d = state_.Ecrs[ecr].Set(5);
  d.PendingCmd = 0;
  d.PendingState = kPendingIdle;
  state_.WaitRes.Text2 = link::CutFieldString(answer);
  DeliverResult(ApiResultOfLink(result, !answer.empty() && answer[0] == 'E'), turn);
  thread_->ReleaseCycle();
}

void TEcrSrv::OnOnlineSent(int /*ecr*/, std::uint8_t result) {
  TTurn turn(*this);
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  answerHandedOver_ = false;
  DeliverResult(ApiResultOfLink(result), turn);
  thread_->ReleaseCycle();
}

// The wait for the application ran out. An answer that was handed over
// just as it did (the thread had stopped waiting, the lock not yet taken
// here) is not sent: the application is told that it came too late.
void TEcrSrv::OnNoAnswer(int /*ecr*/) {
  TTurn turn(*this);
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  if (std::exchange(answerHandedOver_, false)) DeliverResult(kApiAnswerTooLate, turn);
}

}  // namespace tallyra::ecrserver
