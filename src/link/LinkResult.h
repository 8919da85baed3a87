// Link results: the integer outcome of one serial exchange with an ECR
// (take, send a block, receive a block), and their texts for the log.
#pragma once

#include <string>

namespace tallyra::link {

/// No outcome yet; the value an exchange starts from. No exchange ends with it.
inline constexpr int kLinkNoResult = -1;
/// The block was acknowledged, or the received block passed its check.
inline constexpr int kLinkOk = 0;
/// Refused nine times (SendBlock), or nine received copies failed (GetBlock).
inline constexpr int kLinkNak = 1;
/// Has a text, but no exchange of this system produces it.
inline constexpr int kLinkDiff = 2;
/// The expected answer did not begin in time.
inline constexpr int kLinkTimeOut = 3;
/// A block had begun, but more than 100 ms passed between two of its bytes.
inline constexpr int kLinkByteTimeOut = 4;
/// The ECR's answer to a take failed its check.
inline constexpr int kLinkBadCrc = 5;
/// The answer to a take passed its check, but the owner refused it.
inline constexpr int kLinkRefused = 6;

/// "No result", "OK", "NAK", "DIFF", "TimeOut", "Byte TimeOut", "Bad CRC"
/// for -1..5; "Unknown error: " and the code in decimal for any other code.
std::string LinkResultText(int code);

}  // namespace tallyra::link
