/*
 * Turns a host name and TCP port into connectable addresses without letting a slow resolver hold
 * up the caller. A numeric literal is parsed in the calling thread. Any other name goes to a
 * detached thread that runs the resolver and posts its result into a LookupState held by
 * shared_ptr, while the caller waits on its condition variable for the result, the deadline or a
 * cancel.
 */
#include "link/HostLookup.h"

#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tallyra::link {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting look-up asks whether it is cancelled.
constexpr auto kCancelPoll = std::chrono::milliseconds(50);

// What the look-up thread and its caller share; the thread keeps it alive
// after a caller that stopped waiting has gone.
struct LookupState {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  THostLookupResult result;
};

int Resolve(const std::string& host, std::uint16_t port, int flags, std::vector<THostAddress>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int result = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (result != 0) {
    // EAI_SYSTEM carries its cause in errno; EIO is returned when errno is 0, so the result is
    // never taken for success.
    if (result == EAI_SYSTEM) return errno != 0 ? errno : EIO;
    if (result == EAI_MEMORY) return ENOMEM;
    // "No such device or address": the name names no host (or none that
    // the name servers know now).
    return ENXIO;
  }
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // An entry too large for sockaddr_storage is skipped, which keeps the memcpy inside
    // THostAddress::Address.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    THostAddress address;
    address.Family = a->ai_family;
    address.SocketType = a->ai_socktype;
    address.Protocol = a->ai_protocol;
    std::memcpy(&address.Address, a->ai_addr, a->ai_addrlen);
    address.Size = a->ai_addrlen;
    out.push_back(address);
  }
  ::freeaddrinfo(found);
  // A list that ends up empty, as when every entry was skipped, counts as no host.
  return out.empty() ? ENXIO : 0;
}

}  // namespace

int SystemResolver(const std::string& host, std::uint16_t port, std::vector<THostAddress>& out) {
  return Resolve(host, port, AI_ADDRCONFIG, out);
}

THostLookupResult LookUpHost(const std::string& host, std::uint16_t port, Clock::time_point end,
                             const std::function<bool()>& cancelled, HostResolver resolve) {
  THostLookupResult literal;
  // AI_NUMERICHOST makes getaddrinfo parse the text without asking a name server, so a literal
  // returns at once and needs no thread.
  if (Resolve(host, port, AI_NUMERICHOST, literal.Addresses) == 0) return literal;

  auto state = std::make_shared<LookupState>();
  try {
    std::thread([state, host, port, resolve = std::move(resolve)] {
      THostLookupResult result;
      try {
        result.Error = resolve(host, port, result.Addresses);
      } catch (...) {
        result.Error = ENOMEM;
      }
      std::lock_guard guard(state->lock);
      state->result = std::move(result);
      state->finished = true;
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return {{}, e.code().value() != 0 ? e.code().value() : EAGAIN};
  }
  std::unique_lock guard(state->lock);
  for (;;) {
    if (state->finished) return std::move(state->result);
    if (cancelled && cancelled()) return {{}, ECANCELED};
    const Clock::time_point now = Clock::now();
    if (now >= end) return {{}, ETIMEDOUT};
    // With a cancel check, the wait wakes at least every 50 ms to ask it: 120 ms before the end it
    // waits 50, 50, then 20 ms. The finished flag is tested first, so a result that is already in
    // beats a cancel or a time-out.
    state->done.wait_until(guard, cancelled ? std::min(end, now + kCancelPoll) : end);
  }
}

}  // namespace tallyra::link
