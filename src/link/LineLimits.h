// The time limits of a line, passed to it when it is opened, and what may
// cut its opening short. The product uses the values below; tests pass
// shorter ones instead of waiting them out.
#pragma once

#include <chrono>
#include <functional>

namespace tallyra::link {

struct LineLimits {
  /// Opening a line through a serial device server, all of it: the name
  /// look-up, the connect and, for RFC 2217, the server's taking the COM
  /// port option and its answer to the first line settings. Past it the
  /// open (or that first configuration) fails with ETIMEDOUT.
  std::chrono::milliseconds Connect{5000};
  /// The server's answers to later line settings (another speed); past it
  /// the configuration fails with ETIMEDOUT.
  std::chrono::milliseconds Negotiation{5000};
  /// A write that makes no progress for this long has lost its line (a
  /// device that stopped reading, a server that stopped taking data): it
  /// fails with ETIMEDOUT instead of hanging.
  std::chrono::milliseconds WriteStall{10000};
  /// A server that closes a network line this soon after accepting it has
  /// turned the client away (busy with another one: EUSERS); later it has
  /// ended the session (ECONNRESET).
  std::chrono::milliseconds TurnedAwayWithin{1000};
  /// Asked at least every 50 ms while a network line waits for its server
  /// to be found, to accept or to answer its settings: true ends that wait
  /// at once with ECANCELED (Ctrl-C, a Cancel button). Never asked for the
  /// data itself. Empty: nothing cancels.
  std::function<bool()> Cancel;
};

}  // namespace tallyra::link
