// API messages: the only way the ECR server and its application talk.
// A message is a text of at most 255 characters: five raw header bytes
// (Set, Code, Text1Len, Ecr, Result) followed by Text1 and Text2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tallyra::ecrserver {

/// The most characters an API message holds.
inline constexpr std::size_t kApiMessageMax = 255;

/// Result codes of API messages (the Result byte of an answer).
inline constexpr std::uint8_t kApiNoError = 0;
inline constexpr std::uint8_t kApiWrongMode = 1;
inline constexpr std::uint8_t kApiSetTaken = 2;
inline constexpr std::uint8_t kApiEcrBusy = 3;
inline constexpr std::uint8_t kApiSetNotYours = 4;
inline constexpr std::uint8_t kApiSyntaxError = 5;
inline constexpr std::uint8_t kApiAnswerTooLate = 6;
inline constexpr std::uint8_t kApiNoRequest = 7;
inline constexpr std::uint8_t kApiWrongPassword = 8;
inline constexpr std::uint8_t kApiOverrun = 9;
inline constexpr std::uint8_t kApiCommTimeOut = 10;
inline constexpr std::uint8_t kApiTimerTimeOut = 11;
inline constexpr std::uint8_t kApiEcrInSeans = 12;
inline constexpr std::uint8_t kApiEcrError = 13;
inline constexpr std::uint8_t kApiUnknownCommand = 14;
inline constexpr std::uint8_t kApiNoAckOrNak = 15;
inline constexpr std::uint8_t kApiNoBegAfterNak = 16;
inline constexpr std::uint8_t kApiBadLine = 17;
inline constexpr std::uint8_t kApiBufferOverflow = 18;
inline constexpr std::uint8_t kApiUnknownSet = 19;
inline constexpr std::uint8_t kApiWrongEcr = 20;
inline constexpr std::uint8_t kApiInvalidByte = 21;
inline constexpr std::uint8_t kApiNotExecuted = 22;
inline constexpr std::uint8_t kApiCannotOpenPort = 24;
/// Command states returned by the query request (Code 7).
inline constexpr std::uint8_t kApiStateQueued = 101;
inline constexpr std::uint8_t kApiStateSent = 102;
/// A link failure without a code of its own.
inline constexpr std::uint8_t kApiLinkFailure = 255;

/// A split API message. Text1Len is the header's byte as received; it can
/// exceed Text1's length when the message was cut or is malformed.
struct TApiMessage {
  std::uint8_t Set = 0;
  std::uint8_t Code = 0;
  std::uint8_t Text1Len = 0;
  std::uint8_t Ecr = 0;
  std::uint8_t Result = 0;
  std::string Text1;
  std::string Text2;
};

/// The application's callback: owner pointer given at the server's
/// creation, client id (never 0) and the API message.
using ApiCallback =
    std::function<void(void* owner, std::uint16_t clientId, const std::string& message)>;

/// Header + Text1 + Text2, cut to 255 characters. Each text is first cut to
/// 255 characters; Text1Len is the length of that Text1, even when the cut
/// of the whole message loses part of it.
std::string BuildApiMessage(std::uint8_t set, std::uint8_t code, std::uint8_t ecr,
                            std::uint8_t result, std::string_view text1, std::string_view text2);

/// Splits any bytes safely. Only the first 255 characters count; header
/// bytes missing from a message shorter than five characters are 0. Text1
/// is shortened when the message ends before Text1Len characters; Text2 is
/// what follows Text1Len + 5 characters (empty if nothing does).
TApiMessage SplitApiMessage(std::string_view message);

/// The user's text for a Result code; "Unknown error\r\ncode:<n>" for codes
/// without a text.
std::string ApiResultText(int code);

/// The Result of a command answer or an answer's send from its link result:
/// 0 gives 0 (13 when `ecrReportsError`, an answer starting with "E"),
/// 1 gives 17, 2 gives 21, 3 and 4 give 10, anything else 255.
std::uint8_t ApiResultOfLink(int linkResult, bool ecrReportsError = false);

}  // namespace tallyra::ecrserver
