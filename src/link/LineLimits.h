// The time limits of a line, passed to it when it is opened. The product
// uses the values below; tests pass shorter ones instead of waiting them
// out.
#pragma once

#include <chrono>

namespace tallyra::link {

struct LineLimits {
  /// Connecting to a serial device server, name look-up included; past it
  /// the open fails with ETIMEDOUT.
  std::chrono::milliseconds Connect{5000};
  /// The server's answers to the COM port option and to the line settings;
  /// past it the open or the configuration fails with ETIMEDOUT.
  std::chrono::milliseconds Negotiation{5000};
  /// A write that makes no progress for this long has lost its line (a
  /// device that stopped reading, a server that stopped taking data): it
  /// fails with ETIMEDOUT instead of hanging.
  std::chrono::milliseconds WriteStall{10000};
};

}  // namespace tallyra::link
