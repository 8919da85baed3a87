/*
 * Reads and writes the four serial settings as keys of one INI section, using the key names
 * declared here and the defaults and ECR range from the struct's header.
 */
#include "app/SerialSettings.h"

#include "app/EIniFileException.h"
#include "app/FormatText.h"
#include "support/FileLocations.h"
#include "support/IniFile.h"

namespace tallyra::app {

namespace {

constexpr const char* kComKey = "COM";
constexpr const char* kSpeedKey = "Speed";
constexpr const char* kCheckSumKey = "CheckSum";
constexpr const char* kEcrKey = "Ecr";

}  // namespace

TSerialSettings TSerialSettings::Load(const std::string& path) {
  const support::TIniFile ini(path);
  TSerialSettings settings;
  settings.ComPort = ini.ReadString(SettingsSection, kComKey, DefaultComPort);
  settings.Speed = ini.ReadInteger(SettingsSection, kSpeedKey, DefaultSpeed);
  settings.CheckSumSize = ini.ReadInteger(SettingsSection, kCheckSumKey, DefaultCheckSumSize);
  const std::int32_t ecr = ini.ReadInteger(SettingsSection, kEcrKey, DefaultEcr);
  // An Ecr read as 0 or 150 fails IsEcrNumber and becomes DefaultEcr 1; Speed and CheckSumSize are
  // stored as read, with no range check here.
  settings.Ecr = IsEcrNumber(ecr) ? ecr : DefaultEcr;
  return settings;
}

void TSerialSettings::Save(const std::string& path) const {
  // An installed copy's settings live in the user's config folder, which
  // the first save creates.
  if (support::IsInstalledCopy()) support::MakeFolderFor(path);
  support::TIniFile ini(path);
  // The || chain stops at the first refused write, so the keys after it are not attempted while
  // the earlier ones stay written.
  if (!ini.WriteString(SettingsSection, kComKey, ComPort) || !ini.WriteInteger(SettingsSection, kSpeedKey, Speed) ||
      !ini.WriteInteger(SettingsSection, kCheckSumKey, CheckSumSize) || !ini.WriteInteger(SettingsSection, kEcrKey, Ecr)) {
    throw EIniFileException(FormatText("Unable to write to %s", {path}));
  }
}

}  // namespace tallyra::app
