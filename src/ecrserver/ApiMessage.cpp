/*
 * Builds and splits API messages and turns Result codes and link results into user texts and
 * Result bytes. Building and splitting both cut to kApiMessageMax through Bounded. A built message
 * splits back to the same header bytes, but Text1 can come back shorter than Text1Len when the
 * whole-message cut dropped its end.
 */
#include "ecrserver/ApiMessage.h"

#include <algorithm>

#include "link/LinkResult.h"

namespace tallyra::ecrserver {
namespace {

constexpr std::size_t kHeaderSize = 5;

std::string_view Bounded(std::string_view s) { return s.substr(0, std::min(s.size(), kApiMessageMax)); }

}  // namespace

std::string BuildApiMessage(std::uint8_t set, std::uint8_t code, std::uint8_t ecr,
                            std::uint8_t result, std::string_view text1, std::string_view text2) {
  const std::string_view first = Bounded(text1);
  std::string message;
  message.reserve(kHeaderSize + first.size() + kApiMessageMax);
  message += static_cast<char>(set);
  message += static_cast<char>(code);
  message += static_cast<char>(first.size());
  message += static_cast<char>(ecr);
  message += static_cast<char>(result);
  message += first;
  message += Bounded(text2);
  // Example: a 200-character Text1 and a 100-character Text2 make 305 characters, and the cut
  // keeps only 50 of Text2. With a 255-character Text1 the header still says 255, though only 250
  // of its characters remain.
  if (message.size() > kApiMessageMax) message.resize(kApiMessageMax);
  return message;
}

TApiMessage SplitApiMessage(std::string_view message) {
  const std::string_view m = Bounded(message);
  // Bytes past the end read as 0, so a 3-character message gives Ecr 0, Result 0 and empty texts.
  const auto byteAt = [m](std::size_t i) -> std::uint8_t {
    return i < m.size() ? static_cast<std::uint8_t>(m[i]) : 0;
  };
  TApiMessage split;
  split.Set = byteAt(0);
  split.Code = byteAt(1);
  split.Text1Len = byteAt(2);
  split.Ecr = byteAt(3);
  split.Result = byteAt(4);
  if (m.size() > kHeaderSize) {
    const std::string_view body = m.substr(kHeaderSize);
    // Text1Len is clamped to what arrived: Text1Len 10 with 4 body characters gives those 4 as
    // Text1 and an empty Text2.
    const std::size_t text1Len = std::min<std::size_t>(split.Text1Len, body.size());
    split.Text1 = body.substr(0, text1Len);
    split.Text2 = body.substr(text1Len);
  }
  return split;
}

std::string ApiResultText(int code) {
  switch (code) {
    case kApiNoError: return "No error";
    case kApiWrongMode: return "Wrong mode";
    case kApiSetTaken: return "SET is taken by other client";
    case kApiEcrBusy: return "ECR is busy (has pending command)";
    case kApiSetNotYours: return "SET is not yours";
    case kApiSyntaxError: return "Syntax error in command";
    case kApiAnswerTooLate: return "Answer from application come too late";
    case kApiNoRequest: return "No requset";
    case kApiWrongPassword: return "Wrong SET password";
    case kApiOverrun: return "Overrun";
    case kApiCommTimeOut: return "TimeOut - communication erorr";
    case kApiTimerTimeOut: return "TimeOut (TIMER)";
    case kApiEcrInSeans: return "ECR in seans";
    case kApiEcrError: return "ECR reports \"Error\" in command";
    case kApiUnknownCommand: return "Unknown command";
    case kApiNoAckOrNak: return "No ACK or NAK";
    case kApiNoBegAfterNak: return "No BEG after NAK";
    case kApiBadLine: return "Bad line - communication erorr";
    case kApiBufferOverflow: return "Buffer overflow";
    case kApiUnknownSet: return "Unknown SET";
    case kApiWrongEcr: return "Wrong ECR number";
    case kApiInvalidByte: return "Invalid byte - communication erorr";
    case kApiNotExecuted: return "Command to ECR is not executed";
    case kApiCannotOpenPort: return "Unable to open COM port!";
    // A code with no case, such as 23, gives "Unknown error", a line break and "code:23".
    default: return "Unknown error\r\ncode:" + std::to_string(code);
  }
}

std::uint8_t ApiResultOfLink(int linkResult, bool ecrReportsError) {
  switch (linkResult) {
    // ecrReportsError only matters when the link itself succeeded; a failed link reports its own
    // code.
    case link::kLinkOk: return ecrReportsError ? kApiEcrError : kApiNoError;
    case link::kLinkNak: return kApiBadLine;
    case link::kLinkDiff: return kApiInvalidByte;
    case link::kLinkTimeOut:
    case link::kLinkByteTimeOut: return kApiCommTimeOut;
    default: return kApiLinkFailure;
  }
}

}  // namespace tallyra::ecrserver
