#include "app/TBaseFormCore.h"

#include <stdexcept>

#include "app/EIniFileException.h"
#include "app/FormatText.h"
#include "reader/LoopProgressPresenter.h"
#include "support/IniFile.h"
#include "support/FileLocations.h"
#include "support/ProgramPath.h"

namespace tallyra::app {

namespace {

constexpr const char* kComKey = "COM";
constexpr const char* kSpeedKey = "Speed";
constexpr const char* kCheckSumKey = "CheckSum";

}  // namespace

TBaseFormCore::TBaseFormCore(std::string settingsFileName)
    : settingsFileName_(!settingsFileName.empty()       ? std::move(settingsFileName)
                        : support::IsInstalledCopy() ? support::SettingsFilePath()
                                                     : support::ChangeFileExt(support::ProgramPath(), ".ini")) {}

void TBaseFormCore::LoadSettings() {
  const support::TIniFile ini(settingsFileName_);
  ComPort = ini.ReadString(SettingsSection, kComKey, DefaultComPort);
  Speed = ini.ReadInteger(SettingsSection, kSpeedKey, DefaultSpeed);
  CheckSumSize = ini.ReadInteger(SettingsSection, kCheckSumKey, DefaultCheckSumSize);
}

void TBaseFormCore::SaveSettings() {
  // An installed copy's settings live in the user's config folder, which
  // the first save creates.
  if (support::IsInstalledCopy()) support::MakeFolderFor(settingsFileName_);
  support::TIniFile ini(settingsFileName_);
  if (!ini.WriteString(SettingsSection, kComKey, ComPort) ||
      !ini.WriteInteger(SettingsSection, kSpeedKey, Speed) ||
      !ini.WriteInteger(SettingsSection, kCheckSumKey, CheckSumSize)) {
    throw EIniFileException(FormatText("Unable to write to %s", {settingsFileName_}));
  }
}

void TBaseFormCore::ReadReportBytes(void* /*sender*/, reader::TMemoryStream& stream) {
  reader::TReadBytesPL readBytes(ReadTimeLimit);
  stream.Clear();
  if (Speed < 0 || CheckSumSize < 0) throw std::out_of_range("Range check error");
  readBytes.SetStream(&stream);
  readBytes.SetPort(ComPort);
  readBytes.SetSpeed(static_cast<std::uint32_t>(Speed));
  readBytes.SetCheckSumSize(CheckSumSize);
  Interrupted = false;
  readBytes.OnInterrupted = [this](void*) { SetInterrupted(); };
  readBytes.OnStep = ReadStepHook;

  reader::LoopProgressPresenter silent;
  reader::ExecuteWithProgress(readBytes, ReadCaption, ProgressPresenter ? *ProgressPresenter : silent);
  stream.SetPosition(0);
}

}  // namespace tallyra::app
