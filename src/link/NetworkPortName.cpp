#include "link/NetworkPortName.h"

#include <cctype>

namespace tallyra::link {
namespace {

constexpr std::string_view kTcpScheme = "tcp://";
constexpr std::string_view kRfc2217Scheme = "rfc2217://";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::optional<std::uint16_t> PortNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  if (n < 1 || n > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

// A host name (letters, digits, '-', '_' and dots between labels) or an
// IPv4 address. Nothing else: "user@host" and other URL parts would be
// looked up as a name and fail later, and far less clearly.
bool IsHostName(std::string_view host) {
  if (host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos) return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

// An IPv6 address as written between brackets, with an optional zone
// ("fe80::1%eth0"): hex digits, colons and dots (an IPv4 tail) before it.
bool IsIpv6Text(std::string_view host) {
  const std::size_t zone = host.find('%');
  const std::string_view address = host.substr(0, zone);
  if (address.find(':') == std::string_view::npos) return false;
  for (char c : address) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  }
  if (zone == std::string_view::npos) return true;
  const std::string_view name = host.substr(zone + 1);
  if (name.empty()) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

}  // namespace

bool IsNetworkPortName(std::string_view name) {
  return StartsWithNoCase(name, kTcpScheme) || StartsWithNoCase(name, kRfc2217Scheme);
}

std::optional<TNetworkPortName> ParseNetworkPortName(std::string_view name) {
  TNetworkPortName result;
  std::string_view rest;
  if (StartsWithNoCase(name, kTcpScheme)) {
    result.Kind = TNetworkLineKind::RawTcp;
    rest = name.substr(kTcpScheme.size());
  } else if (StartsWithNoCase(name, kRfc2217Scheme)) {
    result.Kind = TNetworkLineKind::Rfc2217;
    rest = name.substr(kRfc2217Scheme.size());
  } else {
    return std::nullopt;
  }
  // A trailing slash is what people type after a URL; nothing else may follow.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  for (char c : rest) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '\0') return std::nullopt;
  }
  std::string_view host;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
    if (!IsIpv6Text(host)) return std::nullopt;  // brackets only around IPv6
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return std::nullopt;  // IPv6 needs brackets
    if (!host.empty() && !IsHostName(host)) return std::nullopt;
  }
  if (host.empty() || host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  const std::optional<std::uint16_t> number = PortNumber(port);
  if (!number) return std::nullopt;
  result.Host = std::string(host);
  result.Port = *number;
  return result;
}

}  // namespace tallyra::link
