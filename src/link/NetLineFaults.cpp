/*
 * Carries protocol faults of network lines as PortError values from 10000 up, one per
 * TNetLineFault. Their display texts live in a table built on first use, which starts from the
 * English built-ins and can be overridden or reset. The error mapping is plain arithmetic, so
 * NetLineFaultError and NetLineFaultOf invert each other over the five faults.
 */
#include "link/NetLineFaults.h"

#include <string_view>

#include "support/TextTable.h"

namespace tallyra::link {
namespace {

// Above every errno value of the systems this program runs on.
constexpr int kFirstFaultError = 10000;

// The order follows TNetLineFault, since a fault's enum value is its index here.
constexpr std::array<std::string_view, kNetLineFaultCount> kBuiltIn = {
    "The server sent a Telnet subnegotiation longer than 512 bytes (protocol error); the connection was closed.",
    "The server sent more than 4096 bytes before it took serial port control (RFC 2217); the connection was "
    "closed.",
    "The server sent a malformed Telnet sequence (protocol error); the connection was closed.",
    "The server did not agree to Telnet binary transmission (BINARY) both ways, which the ECR's bytes need; the "
    "connection was closed. Set the server's port to binary, or use tcp://.",
    "The server sent more than 65536 bytes while it was asked to set the line (protocol error); the connection "
    "was closed.",
};

support::TTextTable<kNetLineFaultCount>& Messages() {
  static support::TTextTable<kNetLineFaultCount> table(kBuiltIn);
  return table;
}

std::size_t Index(TNetLineFault fault) { return static_cast<std::size_t>(fault); }

}  // namespace

// The fault's enum position is added to the base: BinaryRefused, position 3, gives 10003.
PortError NetLineFaultError(TNetLineFault fault) { return kFirstFaultError + static_cast<int>(fault); }

PortError NetLineFaultError(TelnetFault fault) {
  switch (fault) {
    case TelnetFault::None: return 0;
    case TelnetFault::SubnegotiationTooLong: return NetLineFaultError(TNetLineFault::SubnegotiationTooLong);
    case TelnetFault::DataBeforeAgreement: return NetLineFaultError(TNetLineFault::DataBeforeAgreement);
    case TelnetFault::Malformed: return NetLineFaultError(TNetLineFault::Malformed);
    case TelnetFault::BinaryRefused: return NetLineFaultError(TNetLineFault::BinaryRefused);
  }
  // Reached only for a TelnetFault value that no case names; it is reported as a malformed
  // sequence.
  return NetLineFaultError(TNetLineFault::Malformed);
}

std::optional<TNetLineFault> NetLineFaultOf(int error) {
  // Only the five values 10000 to 10004 map back; 0, any errno and 10005 give nothing.
  if (error < kFirstFaultError || error >= kFirstFaultError + kNetLineFaultCount) return std::nullopt;
  return static_cast<TNetLineFault>(error - kFirstFaultError);
}

std::string NetLineFaultMessage(TNetLineFault fault) { return Messages().Text(Index(fault)); }

void SetNetLineFaultMessage(TNetLineFault fault, const std::string& text) { Messages().Set(Index(fault), text); }

void ResetNetLineFaultMessages() { Messages().Reset(); }

std::string WithFaultText(const std::string& message, int error) {
  const auto fault = NetLineFaultOf(error);
  // Error 10002, for example, appends a line break and the malformed-sequence text, while ENXIO
  // leaves the message as it is.
  return fault ? message + "\n" + NetLineFaultMessage(*fault) : message;
}

std::string NetLineFaultBuiltInMessage(TNetLineFault fault) { return Messages().BuiltIn(Index(fault)); }

}  // namespace tallyra::link
