// Messages from ECRs (OnLine exchanges): held answers are settled, the
// type decides the SET, repeated messages are dropped, some types are
// reshaped, events are numbered and handed to the SET's owner, its
// monitor and the ECR's subscribers.
#include <algorithm>

#include "ecrserver/EcrNumbers.h"
#include "ecrserver/ServerState.h"
#include "ecrserver/TEcrSrv.h"
#include "link/FieldString.h"
#include "support/Log.h"
#include "support/NumberConvert.h"

namespace tallyra::ecrserver {
namespace {

constexpr char kSep = ';';
constexpr int kCapacity = 255;

std::string TakeFieldOr0(std::string& text, int n) {
  std::string field = link::TakeField(text, n, kSep);
  return field.empty() ? "0" : field;
}

// Take field n; an empty one becomes "0"; put it back.
void NormaliseField(std::string& text, int n) {
  const std::string field = TakeFieldOr0(text, n);
  link::InsertField(text, kCapacity, field, n, kSep);
}

void ReplaceField(std::string& text, int n, const std::string& value) {
  link::TakeField(text, n, kSep);
  link::InsertField(text, kCapacity, value, n, kSep);
}

// Appends a number and ";", keeping the text within 255 characters.
void AppendNumber(std::string& text, long long number) {
  text = link::CutFieldString(text + std::to_string(number) + ";");
}

bool EmptyOrZero(const std::string& field) { return field.empty() || field == "0"; }

support::Currency AmountOf(const std::string& field) {
  return support::TolerantStrToCurrDef(field, support::Currency{});
}

// The codes of the types that are forwarded as they are.
int PlainTypeCode(char type) {
  switch (type) {
    case '0': case 'G': return 128;
    case 'B': return 130;
    case 'F': return 133;
    default: return 0;
  }
}

int NinthSetCode(char type) {
  switch (type) {
    case '8': return 128;
    case '9': return 129;
    case 'D': return 130;
    default: return 131;  // E
  }
}

}  // namespace

void TEcrSrv::OnOnlineMessage(int ecr, const std::string& message) {
  if (!IsValidEcr(ecr)) return;
  const auto n = static_cast<std::uint8_t>(ecr);
  TTurn turn(*this);
  answerHandedOver_ = false;
  {
    TEcr& e = state_.Ecrs[ecr];
    std::string r = link::CutFieldString(message);

    // The execution counter. One that is not a number in 0..255 reads as
    // 0 and leaves a line in the log; the message is handled as usual.
    const std::string f2 = TakeFieldOr0(r, 2);
    const std::uint8_t old = e.ExecCounter;
    const auto counter = ReadInteger(f2);
    if (counter && *counter >= 0 && *counter <= 255) {
      e.ExecCounter = static_cast<std::uint8_t>(*counter);
    } else {
      e.ExecCounter = 0;
      support::WriteLog("Wrong execution counter from ECR " + std::to_string(ecr) + ": " + f2);
    }
    link::InsertField(r, kCapacity, f2, 2, kSep);

    // Held answers are settled before the message itself is looked at:
    // the application learns that its sale step was executed (and may
    // queue the next one) before the dialogue looks for the next step.
    const std::uint8_t settled = e.ExecCounter == old ? kApiNotExecuted : kApiNoError;
    for (int s = 1; s <= kSetCount; ++s) {
      if (e.Set(s).Held == 1) ReleaseHeld(ecr, s, settled, turn);
    }

    const std::string type = TakeFieldOr0(r, 3);
    const char t = type[0];
    switch (t) {
      case '0': case 'G': case 'B': case 'F':
        if (!Repeated(ecr, r)) {
          AppendNumber(r, state_.Numbering.NextMsgNo(ecr));
          AppendNumber(r, state_.Numbering.TransNumber(ecr));
          state_.AwaitEcr = 0;
          state_.AwaitSet = 0;
          Forward(1, PlainTypeCode(t), ecr, r, turn);
        }
        thread_->ReleaseCycle();
        break;
      case '2':
        NormaliseField(r, 3);
        if (!Repeated(ecr, r)) {
          AppendNumber(r, state_.Numbering.NextMsgNo(ecr));
          AppendNumber(r, state_.Numbering.TransNumber(ecr));
          state_.AwaitEcr = 0;
          state_.AwaitSet = 0;
          ReplaceField(r, 5, link::InsertDecimalPoint(link::GetField(r, 5, kSep), 2));
          Forward(1, 134, ecr, r, turn);
        }
        thread_->ReleaseCycle();
        break;
      case '3':
        HandleType3(ecr, r, turn);
        thread_->ReleaseCycle();
        break;
      case '1': case '7':
        state_.AwaitEcr = n;
        state_.AwaitSet = 1;
        ForwardAndWait(1, t == '1' ? 129 : 132, ecr, r, turn);
        break;
      case 'C': {
        state_.AwaitEcr = n;
        state_.AwaitSet = 1;
        NormaliseField(r, 3);
        NormaliseField(r, 4);
        const std::string amount = link::InsertDecimalPoint(link::TakeField(r, 5, kSep), 2);
        const bool negative = support::TolerantStrToFloatDef(amount, 0) < 0;
        ForwardAndWait(1, negative ? 144 : 145, ecr, r, turn);
        break;
      }
      case '4':
        state_.AwaitEcr = n;
        state_.AwaitSet = 11;
        ForwardAndWait(11, 128, ecr, r, turn);
        break;
      case '8': case '9': case 'D': case 'E':
        state_.AwaitEcr = n;
        state_.AwaitSet = 9;
        NormaliseField(r, 4);
        ReplaceField(r, 5, link::RemoveDecimalPoint(link::GetField(r, 5, kSep)));
        ForwardAndWait(9, NinthSetCode(t), ecr, r, turn);
        break;
      case '5': case '6': case 'A':
        state_.AwaitEcr = n;
        state_.AwaitSet = 13;
        if (t == '5') {
          AskFPSell(ecr, r, turn);
        } else if (t == '6') {
          AskFPPrint(ecr, r, turn);
        } else {
          AskRec(ecr, r, turn);
        }
        break;
      default:
        support::WriteLog("Unknown message from ECR " + std::to_string(ecr) + "  Block:" + r);
        state_.AwaitEcr = 0;
        state_.AwaitSet = 0;
        thread_->ReleaseCycle();
        break;
    }
  }
}

// The ECR's next message tells whether the held answer was executed: its
// execution counter moved (0) or stayed (22, "not executed").
// The held fields are cleared before the message goes out, so that the
// application, acting on it, finds the SET settled.
void TEcrSrv::ReleaseHeld(int ecr, int set, std::uint8_t result, TTurn& turn) {
  TSetDescr& d = state_.Ecrs[ecr].Set(set);
  const std::string message =
      BuildApiMessage(static_cast<std::uint8_t>(set), d.HeldCode, static_cast<std::uint8_t>(ecr),
                      result, d.HeldText1, d.HeldText2);
  d.Held = 0;
  d.HeldCode = 0;
  d.HeldText2.clear();
  d.HeldText1.clear();
  SendToSet(ecr, set, message, turn);
}

bool TEcrSrv::Repeated(int ecr, const std::string& r) {
  std::string& last = state_.Ecrs[ecr].LastBlock;
  if (r == last) {
    support::WriteLog("Repeated block: " + r);
    return true;
  }
  last = r;
  return false;
}

// Subscribers first, then the SET's owner and its monitor.
void TEcrSrv::Forward(int set, int code, int ecr, const std::string& text, TTurn& turn) {
  const auto n = static_cast<std::uint8_t>(ecr);
  SendToSubscribers(
      ecr,
      BuildApiMessage(254, 128, n, 0, std::to_string(set) + ";" + std::to_string(code) + ";",
                      text),
      turn);
  SendToSet(ecr, set,
                  BuildApiMessage(static_cast<std::uint8_t>(set), static_cast<std::uint8_t>(code),
                                  n, 0, {}, text),
            turn);
}

// The event waits for the application's answer from the moment the
// caller set AwaitEcr and AwaitSet: an answer given inside the callback
// already finds it waiting.
void TEcrSrv::ForwardAndWait(int set, int code, int ecr, std::string text, TTurn& turn) {
  if (state_.Ecrs[ecr].Set(set).Owner == 0) {
    state_.AwaitEcr = 0;
    state_.AwaitSet = 0;
    thread_->ReleaseCycle();
    return;
  }
  AppendNumber(text, state_.Numbering.NextMsgNo(ecr));
  AppendNumber(text, state_.Numbering.TransNumber(ecr));
  Forward(set, code, ecr, text, turn);
}

// Type 3: a receipt's state. The short form (not 21 fields) and the long
// form differ in where the amounts stand and whether fields 6 and 7 go.
// A sub-kind that is no number, or lies outside -128..127, has no code:
// nothing is forwarded (an out-of-range one is logged), rather than read
// as some other sub-kind that could close a transaction by mistake.
void TEcrSrv::HandleType3(int ecr, std::string r, TTurn& turn) {
  if (Repeated(ecr, r)) return;
  state_.AwaitEcr = 0;
  state_.AwaitSet = 0;
  const auto separators = std::count(r.begin(), r.end(), kSep);
  const std::string f3 = TakeFieldOr0(r, 3);
  int v = -1;
  if (const auto value = ReadInteger(f3)) {
    if (*value >= -128 && *value <= 127) {
      v = *value;
    } else {
      support::WriteLog("Wrong sub-kind of message 3 from ECR " + std::to_string(ecr) + ": " + f3);
    }
  }
  AppendNumber(r, state_.Numbering.NextMsgNo(ecr));
  const bool longForm = separators == 21;
  if (longForm) link::InsertField(r, kCapacity, std::to_string(v), 3, kSep);

  switch (v) {
    case 0: case 1: case 2: case 3: case 8: case 9: {
      if (!longForm) link::InsertField(r, kCapacity, std::to_string(v), 3, kSep);
      const support::Currency a = AmountOf(link::GetField(r, longForm ? 12 : 19, kSep));
      const support::Currency b = AmountOf(link::GetField(r, longForm ? 11 : 10, kSep));
      const std::string f5 = link::GetField(r, 5, kSep);
      const std::string f6 = link::GetField(r, 6, kSep);
      const bool open = a.Scaled != 0 && b > a;
      AppendNumber(r, open ? state_.Numbering.TransNumber(ecr)
                           : state_.Numbering.NewTransaction(ecr));
      int code = 0;
      if (EmptyOrZero(f5)) {
        code = open ? 135 : 136;
      } else if (EmptyOrZero(f6)) {
        code = open ? 140 : 141;
      } else {
        code = open ? 138 : 139;
      }
      if (!longForm && code != 138 && code != 139) {
        link::TakeField(r, 6, kSep);
        link::TakeField(r, 6, kSep);
      }
      Forward(1, code, ecr, r, turn);
      break;
    }
    case 4: case 5: case 6: case 7:
      AppendNumber(r, state_.Numbering.NewTransaction(ecr));
      Forward(1, v == 4 ? 137 : v == 5 ? 142 : 143, ecr, r, turn);
      break;
    case 15:
      if (longForm) {
        AppendNumber(r, state_.Numbering.NewTransaction(ecr));
        Forward(1, 146, ecr, r, turn);
      }
      break;
    default:
      break;
  }
}

}  // namespace tallyra::ecrserver
