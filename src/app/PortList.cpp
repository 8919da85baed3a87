/*
 * Sorts, finds and inserts port names for the port dialog, matches speeds against kPortSpeeds and
 * builds the status bar text.
 */
#include "app/PortList.h"

#include <algorithm>
#include <charconv>

#include "app/CompareText.h"
#include "app/FormatText.h"
#include "link/SerialPort.h"

namespace tallyra::app {

std::vector<std::string> SortPortNames(std::vector<std::string> names) {
  // A stable sort keeps names that differ only in case in their input order.
  std::stable_sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

int FindPortIndex(const std::vector<std::string>& ports, std::string_view name) {
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (EqualIgnoringCase(ports[i], name)) return static_cast<int>(i);
  }
  // No entry matched as text; an empty name is not looked up as a device.
  if (name.empty()) return -1;
  // The second pass compares device paths, so a saved name finds the entry that DevicePath maps to
  // the same device.
  const std::string device = link::SerialPort::DevicePath(name);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (link::SerialPort::DevicePath(ports[i]) == device) return static_cast<int>(i);
  }
  return -1;
}

int InsertPortName(std::vector<std::string>& ports, const std::string& name) {
  // upper_bound places the new name after every entry that compares equal. The list stays sorted
  // only if it was sorted before.
  const auto at = std::upper_bound(ports.begin(), ports.end(), name, LessIgnoringCase);
  const auto index = at - ports.begin();
  ports.insert(at, name);
  return static_cast<int>(index);
}

int FindSpeedIndex(std::int32_t speed) {
  const auto at = std::find(kPortSpeeds.begin(), kPortSpeeds.end(), speed);
  return at == kPortSpeeds.end() ? -1 : static_cast<int>(at - kPortSpeeds.begin());
}

std::int32_t SpeedOfText(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only a text that is wholly a number counts: "9600" gives 9600, while "9600 ", "" or a value
  // out of range give 0.
  return (error == std::errc() && end == text.data() + text.size()) ? value : 0;
}

std::string PortStatusText(const std::string& port, std::int32_t speed) {
  return FormatText("Serial port: %s Speed: %d", {port, std::to_string(speed)});
}

}  // namespace tallyra::app
