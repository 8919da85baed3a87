// The addresses of a serial device server's host, looked up so that the
// caller never waits longer than it wants: the system's resolver (which
// may ask a name server that never answers, and then takes its own time,
// 10 s and more) runs in a thread of its own, and the caller waits for it
// only until its deadline or its cancel. A look-up the caller has stopped
// waiting for finishes alone and its result is dropped.
//
// An address literal (IPv4, or IPv6 without brackets) is taken at once,
// without a thread.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tallyra::link {

/// One address to connect to, as socket() and connect() take it.
struct THostAddress {
  int Family = 0;
  int SocketType = 0;
  int Protocol = 0;
  sockaddr_storage Address{};
  socklen_t Size = 0;
};

struct THostLookupResult {
  std::vector<THostAddress> Addresses;  ///< in the resolver's order
  /// 0, ENXIO for a name that names no host, ETIMEDOUT past the deadline,
  /// ECANCELED when cancelled, else the resolver's errno.
  int Error = 0;
};

/// Resolves `host` (a name or an address) with TCP port `port`: 0 and the
/// addresses, or an errno value. May block for as long as it likes.
using HostResolver = std::function<int(const std::string& host, std::uint16_t port, std::vector<THostAddress>& out)>;

/// The system's resolver (getaddrinfo).
int SystemResolver(const std::string& host, std::uint16_t port, std::vector<THostAddress>& out);

/// Looks `host` up with `resolve` in a thread of its own and waits until it
/// has answered, `end` has come (ETIMEDOUT) or `cancelled` (asked every
/// 50 ms; may be empty) says so (ECANCELED).
THostLookupResult LookUpHost(const std::string& host, std::uint16_t port, std::chrono::steady_clock::time_point end,
                             const std::function<bool()>& cancelled, HostResolver resolve = SystemResolver);

}  // namespace tallyra::link
