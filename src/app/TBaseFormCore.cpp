/*
 * Binds the serial settings to one settings file, chosen once at construction, and routes the
 * form's read hook through TReadHook with this object's settings.
 */
#include "app/TBaseFormCore.h"

#include "support/FileLocations.h"
#include "support/ProgramPath.h"

namespace tallyra::app {

// An empty name picks the user's settings file for an installed copy, otherwise the program path
// with ".ini".
TBaseFormCore::TBaseFormCore(std::string settingsFileName)
    : settingsFileName_(!settingsFileName.empty()       ? std::move(settingsFileName)
                        : support::IsInstalledCopy() ? support::SettingsFilePath()
                                                     : support::ChangeFileExt(support::ProgramPath(), ".ini")) {}

void TBaseFormCore::LoadSettings() { static_cast<TSerialSettings&>(*this) = Load(settingsFileName_); }

void TBaseFormCore::SaveSettings() { Save(settingsFileName_); }

void TBaseFormCore::ReadReportBytes(void* /*sender*/, reader::TMemoryStream& stream) {
  TReadHook::ReadReportBytes(*this, stream);
}

}  // namespace tallyra::app
