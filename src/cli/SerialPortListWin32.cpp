#include "cli/SerialPortList.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tallyra::cli {

namespace {

// The number of "COMn" (any case), or 0 for any other name.
unsigned long ComNumber(std::string_view name) {
  if (name.size() < 4 || name.size() > 9) return 0;
  if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M') {
    return 0;
  }
  unsigned long n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  return n;
}

}  // namespace

// The ports are the "COMn" names among the system's DOS device names: each
// serial driver (built-in UART, USB adapter, Bluetooth link, a port that
// Wine maps to a Unix device) adds one. The two folders of the Linux
// listing have no meaning here.
std::vector<std::string> ListSerialPorts(const std::string& /*sysClassTty*/, const std::string& /*devFolder*/) {
  std::vector<char> names(16384);
  for (;;) {
    const DWORD n = QueryDosDeviceA(nullptr, names.data(), static_cast<DWORD>(names.size()));
    if (n != 0) break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || names.size() >= (1u << 24)) return {};
    names.resize(names.size() * 4);
  }
  std::vector<std::pair<unsigned long, std::string>> found;
  for (const char* name = names.data(); *name != '\0'; name += std::string_view(name).size() + 1) {
    if (const unsigned long number = ComNumber(name); number != 0) {
      found.emplace_back(number, "COM" + std::to_string(number));
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> ports;
  for (auto& port : found) ports.push_back(std::move(port.second));
  return ports;
}

// Windows names its ports "COMn" already; the listing adds nothing.
std::string ComNameOf(const std::string& /*path*/) { return {}; }

}  // namespace tallyra::cli
