/*
 * Maps a link result code to its log text; kLinkRefused has no case of its own, so 6 gives
 * "Unknown error: 6".
 */
#include "link/LinkResult.h"

namespace tallyra::link {

std::string LinkResultText(int code) {
  switch (code) {
    case kLinkNoResult: return "No result";
    case kLinkOk: return "OK";
    case kLinkNak: return "NAK";
    case kLinkDiff: return "DIFF";
    case kLinkTimeOut: return "TimeOut";
    case kLinkByteTimeOut: return "Byte TimeOut";
    case kLinkBadCrc: return "Bad CRC";
    default: return "Unknown error: " + std::to_string(code);
  }
}

}  // namespace tallyra::link
