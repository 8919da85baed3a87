// The online sale dialogue: the ECR drives a sale step by step and asks
// (message types 5, 6 and A) what to do next; the answer comes from the
// command that the application queued on SET 13 beforehand. Each step
// prepares the outstanding request through which the application later
// learns the step's result, in a binary form (Options 0) or a text form.
#include <cstdio>

#include "ecrserver/EcrNumbers.h"
#include "ecrserver/SaleNormalisers.h"
#include "ecrserver/ServerState.h"
#include "ecrserver/TEcrSrv.h"
#include "link/FieldString.h"
#include "support/Log.h"

namespace tallyra::ecrserver {
namespace {

constexpr char kSep = ';';
constexpr int kSaleSet = 13;
constexpr std::uint8_t kHeldNoticeCode = 160;

// Field 1 (the ECR's number) and field 2 (its execution counter) of the
// ECR's message as they go into the binary record. A field that is not a
// number, or a counter outside 0..255, is written as 0.
std::int32_t EcrNumberField(const std::string& message) {
  return ReadIntegerDef(link::GetField(message, 1, kSep), 0);
}

std::uint8_t CounterField(const std::string& message) {
  const std::int32_t value = ReadIntegerDef(link::GetField(message, 2, kSep), 0);
  return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : 0;
}

// The 13-byte record: transaction number, message number, ECR number
// (each 32-bit, least significant byte first) and the execution counter.
std::string SaleRecord(std::int32_t transNo, std::uint16_t msgNo, const std::string& message) {
  return LittleEndianBytes(static_cast<std::uint32_t>(transNo), 4) + LittleEndianBytes(msgNo, 4) +
         LittleEndianBytes(static_cast<std::uint32_t>(EcrNumberField(message)), 4) +
         LittleEndianBytes(CounterField(message), 1);
}

// A pending command that an ask cannot use: codes 8 to 15 are commands of
// the other asks ("Syntax error in command"), the rest are unknown.
std::uint8_t SaleError(int code) {
  return code >= 8 && code <= 15 ? kApiSyntaxError : kApiUnknownCommand;
}

std::string Numbers(std::uint16_t msgNo, std::int32_t transNo) {
  return std::to_string(msgNo) + ";" + std::to_string(transNo) + ";";
}

std::string UnknownCopLine(const char* handler, int code) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", code & 0xFF);
  return std::string(handler) + ": Unknown COP: $" + hex;
}

}  // namespace

/// One step of the dialogue as a handler decided it.
struct TEcrSrv::TSaleStep {
  /// 0, or 5 (a command that this ask cannot use) or 14 (unknown code).
  std::uint8_t Error = 0;
  /// The text for the ECR.
  std::string Answer;
  /// The text form's leading text.
  std::string Leading;
  /// NextMsgNo rather than CurrentMsgNo.
  bool NextMsg = false;
  /// NewTransaction (taken after the message number) rather than TransNumber.
  bool NewTrans = false;
  /// Hold the result until the ECR's next message confirms it.
  bool Confirm = true;
};

void TEcrSrv::RunSaleStep(int ecr, const std::string& message, const char* handler,
                          const TSaleStep& step, TTurn& turn) {
  TSetDescr& d = state_.Ecrs[ecr].Set(kSaleSet);
  TTransNumbering& numbers = state_.Numbering;
  const std::uint16_t msgNo = step.NextMsg ? numbers.NextMsgNo(ecr) : numbers.CurrentMsgNo(ecr);
  const std::int32_t transNo = step.NewTrans ? numbers.NewTransaction(ecr)
                                             : numbers.TransNumber(ecr);
  if (step.Error == kApiUnknownCommand) support::WriteLog(UnknownCopLine(handler, d.PendingCmd));

  const auto n = static_cast<std::uint8_t>(ecr);
  if (Options == 0) {
    PrepareResultLocked(kSaleSet, d.PendingCmd, n, SaleRecord(transNo, msgNo, message),
                        d.PendingText);
  } else {
    PrepareResultLocked(kSaleSet, d.PendingCmd, n, {},
                        link::CutFieldString(step.Leading + link::GetField(message, 1, kSep) +
                                             ";" + link::GetField(message, 2, kSep) + ";" +
                                             Numbers(msgNo, transNo)));
  }
  const std::string answer = link::CutFieldString(step.Answer);
  const std::uint8_t error =
      step.Error == 0 && !FitsBlock(answer) ? kApiBufferOverflow : step.Error;
  if (error != 0) {
    thread_->ReleaseCycle();
    DeliverResult(error, turn);
    return;
  }
  thread_->SetAnswer(answer);
  if (step.Confirm) {
    state_.WaitRes.Confirm = true;
    state_.WaitRes.ConfirmCode = kHeldNoticeCode;
    d.PendingState = kPendingSent;
  }
}

void TEcrSrv::AskFPSell(int ecr, const std::string& message, TTurn& turn) {
  TSetDescr& d = state_.Ecrs[ecr].Set(kSaleSet);
  TSaleStep step;
  switch (d.PendingCmd) {
    case 0: case 5: case 16: case 17: case 18:
      thread_->ReleaseCycle();
      return;
    case 4:
      if (Options != 0) {
        step.Leading = d.PendingText;
        CheckSell(d.PendingText);
      }
      step.Answer = d.PendingText;
      step.NextMsg = true;
      break;
    case 6:
      d.PendingText = "0;;;;;;2;0;0;";
      step.Answer = d.PendingText;
      step.NextMsg = true;
      step.NewTrans = true;
      break;
    default:
      step.Error = SaleError(d.PendingCmd);
      break;
  }
  RunSaleStep(ecr, message, "AskFPSell", step, turn);
}

void TEcrSrv::AskFPPrint(int ecr, const std::string& message, TTurn& turn) {
  const TSetDescr& d = state_.Ecrs[ecr].Set(kSaleSet);
  TSaleStep step;
  step.Leading = d.PendingText;
  switch (d.PendingCmd) {
    case 0: case 4: case 6:
      thread_->ReleaseCycle();
      return;
    case 5: case 16: case 17: case 18:
      step.Answer = d.PendingText;
      step.NextMsg = true;
      break;
    default:
      step.Error = SaleError(d.PendingCmd);
      break;
  }
  RunSaleStep(ecr, message, "AskFPPrint", step, turn);
}

void TEcrSrv::AskRec(int ecr, const std::string& message, TTurn& turn) {
  TSetDescr& d = state_.Ecrs[ecr].Set(kSaleSet);
  const std::uint8_t code = d.PendingCmd;
  const auto normalise = [&](void (*normaliser)(std::string&), TSaleStep& step) {
    if (Options == 0) return;
    step.Leading = d.PendingText;
    normaliser(d.PendingText);
  };
  const auto reply = [&](const char* letter) {
    TSaleStep step;
    step.Answer = letter + d.PendingText;
    step.NextMsg = true;
    return step;
  };
  TSaleStep step;
  switch (code) {
    case 0:
      thread_->ReleaseCycle();
      return;
    case 4:
      normalise(CheckSell, step);
      step.Answer = "L;" + d.PendingText;
      step.NextMsg = true;
      break;
    case 5: step = reply("X;"); break;
    case 6:
      normalise(CheckPay, step);
      step.NextMsg = true;
      if (d.PendingText.empty()) {
        step.Answer = "E;0;;;;;";
        step.NewTrans = true;
      } else {
        step.Answer = "E;" + d.PendingText;
      }
      break;
    case 8:
      normalise(CheckPercRopo, step);
      step.Answer = "C;" + d.PendingText;
      step.NextMsg = true;
      break;
    case 9:
      normalise(CheckPercRopo, step);
      step.Answer = "I;" + d.PendingText;
      step.NextMsg = true;
      break;
    case 10: step.Answer = "H;;;;;;"; break;
    case 11:
      step.Answer = "F;;;;;;";
      step.Confirm = false;
      break;
    case 12: {
      // The ECR's field 3 in plain decimal decides: anything but 0 asks
      // for "H", 0 (or no number) for "F".
      std::string rewritten = message;
      const std::int32_t value = ReadIntegerDef(link::TakeField(rewritten, 3, kSep), 0);
      link::InsertField(rewritten, 255, std::to_string(value), 3, kSep);
      const std::uint16_t msgNo = state_.Numbering.CurrentMsgNo(ecr);
      const std::int32_t transNo = state_.Numbering.TransNumber(ecr);
      const auto n = static_cast<std::uint8_t>(ecr);
      if (Options == 0) {
        PrepareResultLocked(kSaleSet, code, n, SaleRecord(transNo, msgNo, rewritten), rewritten);
      } else {
        PrepareResultLocked(kSaleSet, code, n, {},
                            link::CutFieldString(rewritten + Numbers(msgNo, transNo)));
      }
      thread_->SetAnswer(value != 0 ? "H;;;;;;" : "F;;;;;;");
      d.PendingState = kPendingSent;
      return;
    }
    case 13: step = reply("Z;"); break;
    case 14: step = reply("A;"); break;
    case 15: step = reply("Y;"); break;
    case 16: step = reply("V;"); break;
    case 17: step = reply(""); break;
    case 18: step = reply("D;"); break;
    default:
      step.Error = kApiUnknownCommand;
      break;
  }
  RunSaleStep(ecr, message, "AskRec", step, turn);
  if (code == 11) {
    // Told at once with code 160; the same request reports the sending
    // later with code 11. Nothing is held.
    state_.WaitRes.Code = kHeldNoticeCode;
    DeliverResult(kApiNoError, turn);
    state_.WaitRes.Code = 11;
  }
}

}  // namespace tallyra::ecrserver
