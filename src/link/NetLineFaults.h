// Failures of a network line that no errno names: the server broke the
// Telnet protocol or refused binary transmission. A line returns them as
// PortError values above every errno (NetLineFaultError), so they travel
// the same way as a system error; the port's messages show their own text
// (NetLineFaultMessage) where a system error shows the system's.
//
// The texts are English as built in; the programs replace them at start-up
// from the strings file's main section, key by key (kNetLineFaultKeys).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "link/Line.h"
#include "link/TelnetDecoder.h"

namespace tallyra::link {

enum class TNetLineFault {
  SubnegotiationTooLong,
  DataBeforeAgreement,
  Malformed,
  BinaryRefused,
  /// More data than a line keeps while it waits for the server's answers.
  DataWhileWaiting,
};
inline constexpr int kNetLineFaultCount = 5;

/// The strings file keys of the faults' texts, in the order of TNetLineFault.
inline constexpr std::array<const char*, kNetLineFaultCount> kNetLineFaultKeys = {
    "NET_SUBNEGOTIATION_TOO_LONG", "NET_DATA_BEFORE_AGREEMENT", "NET_MALFORMED_TELNET", "NET_BINARY_REFUSED",
    "NET_DATA_WHILE_WAITING"};

/// The line result of a fault.
PortError NetLineFaultError(TNetLineFault fault);
/// The line result of a decoder's fault (TelnetFault::None gives 0).
PortError NetLineFaultError(TelnetFault fault);
/// The fault a line result stands for; nothing for 0 and for an errno.
std::optional<TNetLineFault> NetLineFaultOf(int error);

/// The fault's text as the programs show it.
std::string NetLineFaultMessage(TNetLineFault fault);
/// Replaces a fault's text (start-up translation). Thread-safe.
void SetNetLineFaultMessage(TNetLineFault fault, const std::string& text);
/// Puts every text back to the built-in one.
void ResetNetLineFaultMessages();
/// `message`, and for a fault's `error` a line break and the fault's text;
/// for any other error `message` alone.
std::string WithFaultText(const std::string& message, int error);
/// The built-in (English) text of a fault.
std::string NetLineFaultBuiltInMessage(TNetLineFault fault);

}  // namespace tallyra::link
