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
  TActions out;
  Guard lock(state_.Lock);
  const auto toClientOnly = [&](std::uint8_t result) {
    SendToClientLocked(client, BuildApiMessage(r.Set, r.Code, r.Ecr, result, {}, {}), out);
  };
  if (r.Set == 255) {
    Identify(r, out);
  } else if (r.Set == 254) {
    Subscription(r, out);
  } else if (!IsValidSet(r.Set)) {
    toClientOnly(kApiUnknownSet);
  } else if (r.Code < 1 || r.Code > 19) {
    toClientOnly(kApiUnknownCommand);
  } else if (!IsValidEcr(r.Ecr)) {
    toClientOnly(kApiWrongEcr);
  } else if (Operation(r.Set, r.Code) == Op::None) {
    Answer(r, kApiUnknownCommand, out);
  } else {
    if (r.Set % 2 == 1) {
      // The monitor sees the request itself before it runs.
      SendToClientLocked(state_.Ecrs[r.Ecr].Set(r.Set + 1).Owner,
                         std::string(message.substr(0, kApiMessageMax)), out);
      lock.unlock();
      Carry(out);
      out = TActions{};
      lock.lock();
    }
    RunOperation(r, lock, out);
  }
  if (lock.owns_lock()) lock.unlock();
  Carry(out);
}

void TEcrSrv::RunOperation(const TRequest& r, Guard& lock, TActions& out) {
  switch (Operation(r.Set, r.Code)) {
    case Op::TakeWork: TakeWork(r, lock, out); break;
    case Op::FreeWork:
    case Op::FreeMonitor: Free(r, lock, out); break;
    case Op::TakeMonitor: TakeMonitor(r, out); break;
    case Op::Reset: Reset(r, out); break;
    case Op::State: State(r, out); break;
    case Op::Queue: Queue(r, out); break;
    case Op::Answer:
    case Op::AnswerC: AnswerEvent(r, out); break;
    case Op::Finish: Finish(r, out); break;
    case Op::None: break;
  }
}

// To the requesting client and, for a working SET, to its monitor's owner.
void TEcrSrv::Answer(const TRequest& r, std::uint8_t result, TActions& out,
                     const std::string& text2) const {
  const std::string message = BuildApiMessage(r.Set, r.Code, r.Ecr, result, {}, text2);
  SendToClientLocked(r.Client, message, out);
  if (IsValidSet(r.Set) && r.Set % 2 == 1 && IsValidEcr(r.Ecr)) {
    SendToClientLocked(state_.Ecrs[r.Ecr].Set(r.Set + 1).Owner, message, out);
  }
}

void TEcrSrv::Identify(const TRequest& r, TActions& out) const {
  if (r.Code != 1) return;
  const std::string text = std::string("ECRSRVAPI;") + Version + ";" +
                           std::to_string(kLocalClient) + ";";
  SendToClientLocked(r.Client, BuildApiMessage(r.Set, r.Code, r.Ecr, kApiNoError, {}, text), out);
}

// Subscriptions name their ECR like every other request; one outside
// 1..99 is refused with "Wrong ECR number" before the table is touched.
void TEcrSrv::Subscription(const TRequest& r, TActions& out) {
  const auto answer = [&](std::uint8_t result) {
    SendToClientLocked(r.Client, BuildApiMessage(r.Set, r.Code, r.Ecr, result, {}, {}), out);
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
      answer(kApiNoError);
      e.Subscribers[e.SubscriberCount++] = r.Client;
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

void TEcrSrv::TakeWork(const TRequest& r, Guard& lock, TActions& out) {
  {
    const TEcr& e = state_.Ecrs[r.Ecr];
    for (int s : SetConflicts(r.Set)) {
      if (e.Set(s).Owner != 0) {
        Answer(r, kApiSetTaken, out, kApiTag);
        return;
      }
    }
  }
  if (PasswordOf(r.Text2) != SetPassword(r.Set)) {
    Answer(r, kApiWrongPassword, out, kApiTag);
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
  lock.unlock();
  AttachEcr(r.Ecr);
  lock.lock();

  const bool quiet = r.Set == 13 && (Options & 1) != 0;
  const std::string answer = BuildApiMessage(r.Set, r.Code, r.Ecr, kApiNoError, {}, kApiTag);
  SendToClientLocked(r.Client,
                     quiet ? BuildApiMessage(r.Set, r.Code, r.Ecr, kApiNoError, {}, {}) : answer,
                     out);
  SendToClientLocked(state_.Ecrs[r.Ecr].Set(r.Set + 1).Owner, answer, out);
}

void TEcrSrv::TakeMonitor(const TRequest& r, TActions& out) {
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != 0) {
    Answer(r, kApiSetTaken, out);
  } else if (PasswordOf(r.Text2) != SetPassword(r.Set)) {
    Answer(r, kApiWrongPassword, out);
  } else {
    Answer(r, kApiNoError, out);
    d.Owner = r.Client;
    d.PendingCmd = 0;
    d.PendingState = kPendingIdle;
  }
}

// FreeWork and FreeMonitor: freeing a working SET also detaches its ECR.
void TEcrSrv::Free(const TRequest& r, Guard& lock, TActions& out) {
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Answer(r, kApiSetNotYours, out);
    return;
  }
  d.Owner = 0;
  d.PendingCmd = 0;
  d.PendingState = kPendingIdle;
  if (r.Set % 2 == 1) {
    lock.unlock();
    DetachEcr(r.Ecr);
    lock.lock();
  }
  Answer(r, kApiNoError, out);
}

void TEcrSrv::Reset(const TRequest& r, TActions& out) {
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Answer(r, kApiSetNotYours, out);
    return;
  }
  d.PendingState = kPendingIdle;
  d.PendingCmd = 0;
  d.Held = 0;
  d.HeldText2.clear();
  d.HeldText1.clear();
  d.HeldCode = 0;
  Answer(r, kApiNoError, out);
}

void TEcrSrv::State(const TRequest& r, TActions& out) const {
  const TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  Answer(r, d.Owner != r.Client ? kApiSetNotYours : d.PendingState, out);
}

void TEcrSrv::Queue(const TRequest& r, TActions& out) {
  TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Answer(r, kApiSetNotYours, out);
  } else if (d.PendingCmd != 0) {
    Answer(r, kApiEcrBusy, out);
  } else {
    d.PendingCmd = r.Code;
    d.PendingState = kPendingQueued;
    d.PendingText = r.Text2;
  }
}

// Answer (code 4) and AnswerC (code 8) to the ECR event that waits on this
// SET. The result is prepared before the thread gets the text, so that the
// thread's report of the sending always finds it.
void TEcrSrv::AnswerEvent(const TRequest& r, TActions& out) {
  const TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Answer(r, kApiSetNotYours, out);
    return;
  }
  if (r.Ecr != state_.AwaitEcr || r.Set != state_.AwaitSet) {
    Answer(r, kApiAnswerTooLate, out);
    return;
  }
  const std::string text = link::CutFieldString(r.Code == 8 ? "C;" + r.Text2 : r.Text2);
  if (!FitsBlock(text)) {
    Answer(r, kApiBufferOverflow, out);
    return;
  }
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  PrepareResultLocked(r.Set, r.Code, r.Ecr, {}, text);
  out.Answer = text;
}

void TEcrSrv::Finish(const TRequest& r, TActions& out) {
  const TSetDescr& d = state_.Ecrs[r.Ecr].Set(r.Set);
  if (d.Owner != r.Client) {
    Answer(r, kApiSetNotYours, out);
  } else if (r.Ecr == state_.AwaitEcr && r.Set == state_.AwaitSet) {
    out.Release = true;
    state_.AwaitEcr = 0;
    state_.AwaitSet = 0;
    Answer(r, kApiNoError, out);
  } else {
    Answer(r, kApiAnswerTooLate, out);
  }
}

// The InLine exchange of a queued SET 5 command.

void TEcrSrv::OnInlineMessage(int ecr, const std::string& /*message*/) {
  if (!IsValidEcr(ecr)) return;
  TActions out;
  {
    Guard lock(state_.Lock);
    state_.AwaitEcr = 0;
    state_.AwaitSet = 0;
    const TSetDescr& d = state_.Ecrs[ecr].Set(5);
    if (d.PendingCmd == 0) {
      out.Release = true;
    } else {
      PrepareResultLocked(5, d.PendingCmd, static_cast<std::uint8_t>(ecr), {}, d.PendingText);
      std::string request = link::CutFieldString(CommandLetters(d.PendingCmd) + d.PendingText);
      if (FitsBlock(request)) {
        out.Request = std::move(request);
      } else {
        DeliverResultLocked(kApiBufferOverflow, out);
        out.Release = true;
      }
    }
  }
  Carry(out);
}

void TEcrSrv::OnInlineSent(int ecr, std::uint8_t result) {
  if (!IsValidEcr(ecr)) return;
  TActions out;
  {
    Guard lock(state_.Lock);
    state_.AwaitEcr = 0;
    state_.AwaitSet = 0;
    if (result == 0) {
      state_.Ecrs[ecr].Set(5).PendingState = kPendingSent;
    } else {
      DeliverResultLocked(ApiResultOfLink(result), out);
      out.Release = true;
    }
  }
  Carry(out);
}

void TEcrSrv::OnInlineAnswer(int ecr, const std::string& answer, std::uint8_t result) {
  if (!IsValidEcr(ecr)) return;
  TActions out;
  {
    Guard lock(state_.Lock);
    state_.AwaitEcr = 0;
    state_.AwaitSet = 0;
    TSetDescr& d = state_.Ecrs[ecr].Set(5);
    d.PendingCmd = 0;
    d.PendingState = kPendingIdle;
    state_.WaitRes.Text2 = link::CutFieldString(answer);
    DeliverResultLocked(ApiResultOfLink(result, !answer.empty() && answer[0] == 'E'), out);
    out.Release = true;
  }
  Carry(out);
}

void TEcrSrv::OnOnlineSent(int ecr, std::uint8_t result) {
  TActions out;
  {
    Guard lock(state_.Lock);
    state_.AwaitEcr = 0;
    state_.AwaitSet = 0;
    DeliverResultLocked(ApiResultOfLink(result), out);
    out.Release = true;
  }
  Carry(out);
}

void TEcrSrv::OnNoAnswer(int /*ecr*/) {
  Guard lock(state_.Lock);
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
}

}  // namespace tallyra::ecrserver
