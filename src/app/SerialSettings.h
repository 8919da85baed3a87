// The serial settings that the desktop program and the command line share:
// the port, its speed, the size of the report's check sum and the ECR asked
// for its report, kept in section "Settings" of the settings file ("COM",
// "Speed", "CheckSum", "Ecr").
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
  /// ECR logical numbers: the ECRs on one line answer to 1 to 99.
  static constexpr std::int32_t MinEcr = 1;
  static constexpr std::int32_t MaxEcr = 99;
  static constexpr std::int32_t DefaultEcr = 1;

  std::string ComPort = DefaultComPort;
  std::int32_t Speed = DefaultSpeed;
  std::int32_t CheckSumSize = DefaultCheckSumSize;
  /// The logical number of the ECR whose report is read (MinEcr..MaxEcr).
  std::int32_t Ecr = DefaultEcr;

  /// True for the logical number of an ECR.
  static constexpr bool IsEcrNumber(std::int64_t n) { return n >= MinEcr && n <= MaxEcr; }

  /// Reads "COM", "Speed", "CheckSum" and "Ecr" of section "Settings" of
  /// `path`; a missing or unreadable file or key, or a value that is not a
  /// number, gives the default, and so does an "Ecr" outside 1 to 99.
  static TSerialSettings Load(const std::string& path);

  /// Writes the four keys to `path` (Speed, CheckSum and Ecr as decimal
  /// numbers), creating file and section when missing and keeping every
  /// other line; an installed copy first makes the file's folder (the
  /// user's config folder). Throws EIniFileException "Unable to write to
  /// %s" with the path when a write is refused; keys written before stay
  /// written.
  void Save(const std::string& path) const;

  friend bool operator==(const TSerialSettings&, const TSerialSettings&) = default;
};

}  // namespace tallyra::app
