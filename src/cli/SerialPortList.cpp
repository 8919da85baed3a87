/*
 * Finds serial ports by walking the kernel's tty entries. An entry is kept only if its name starts
 * with a serial prefix, it has a device link, it is not an unprobed UART, and the device folder
 * has a node of that name. The paths are sorted without regard to case. ComNameOf maps /dev/ttySn
 * to a COM name.
 */
#include "cli/SerialPortList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace tallyra::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSerialPrefixes[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "ttymxc", "rfcomm"};

bool IsSerialName(std::string_view name) {
  return std::any_of(std::begin(kSerialPrefixes), std::end(kSerialPrefixes), [&](std::string_view p) {
    // The name must be longer than the prefix, so a bare "ttyS" with no number is skipped.
    return name.size() > p.size() && name.substr(0, p.size()) == p;
  });
}

// A built-in UART that the kernel did not find reports port type 0.
bool IsUnprobedUart(const fs::path& entry) {
  std::ifstream type(entry / "type");
  int value = -1;
  // A missing or unreadable type file fails the read, so the entry is kept.
  return type >> value && value == 0;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::vector<std::string> ListSerialPorts(const std::string& sysClassTty, const std::string& devFolder) {
  std::vector<std::string> ports;
  std::error_code error;
  // This overload does not throw: a missing folder sets error, the loop does not run, and the list
  // comes back empty.
  for (const auto& entry : fs::directory_iterator(sysClassTty, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsSerialName(name)) continue;
    // Virtual terminals have no device behind them; real ports do.
    if (!fs::exists(entry.path() / "device", error)) continue;
    if (IsUnprobedUart(entry.path())) continue;
    const fs::path device = fs::path(devFolder) / name;
    if (!fs::exists(device, error)) continue;
    ports.push_back(device.string());
  }
  // Stable, so names that differ only in case keep the order in which they were found.
  std::stable_sort(ports.begin(), ports.end(),
                   [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  return ports;
}

std::string ComNameOf(const std::string& path) {
  constexpr std::string_view kUart = "/dev/ttyS";
  if (path.size() <= kUart.size() || path.compare(0, kUart.size(), kUart) != 0) return {};
  const std::string number = path.substr(kUart.size());
  // Only digits may follow the prefix; /dev/ttyS1a gives an empty name. ttyS numbers start at 0
  // and COM numbers at 1, so /dev/ttyS0 gives COM1 and /dev/ttyS3 gives COM4.
  if (!std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); })) return {};
  return "COM" + std::to_string(std::stoi(number) + 1);
}

}  // namespace tallyra::cli
