// The serial settings that the desktop program and the command line share:
// the port, its speed and the size of the report's check sum, kept in
// section "Settings" of the settings file ("COM", "Speed", "CheckSum").
// A plain value: read from a file, changed, written back to a file.
#pragma once

#include <cstdint>
#include <string>

namespace tallyra::app {

struct TSerialSettings {
  static constexpr const char* SettingsSection = "Settings";
  static constexpr const char* DefaultComPort = "COM1";
  static constexpr std::int32_t DefaultSpeed = 38400;
  static constexpr std::int32_t DefaultCheckSumSize = 4;

  std::string ComPort = DefaultComPort;
  std::int32_t Speed = DefaultSpeed;
  std::int32_t CheckSumSize = DefaultCheckSumSize;

  /// Reads "COM", "Speed" and "CheckSum" of section "Settings" of `path`;
  /// a missing or unreadable file or key, or a value that is not a number,
  /// gives the default.
  static TSerialSettings Load(const std::string& path);

  /// Writes the three keys to `path` (Speed and CheckSum as decimal
  /// numbers), creating file and section when missing and keeping every
  /// other line; an installed copy first makes the file's folder (the
  /// user's config folder). Throws EIniFileException "Unable to write to
  /// %s" with the path when a write is refused; keys written before stay
  /// written.
  void Save(const std::string& path) const;

  friend bool operator==(const TSerialSettings&, const TSerialSettings&) = default;
};

}  // namespace tallyra::app
