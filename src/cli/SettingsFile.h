// The settings file shared with the desktop program (COM, Speed,
// CheckSum), for the commands that read or write it without reading a
// report themselves.
#pragma once

#include "app/TBaseFormCore.h"
#include "support/FileLocations.h"

namespace tallyra::cli {

class TSettingsFile final : public app::TBaseFormCore {
 public:
  /// The file this copy uses (see support/FileLocations.h).
  TSettingsFile() : TBaseFormCore(support::SettingsFilePath()) {}
  void DecodeReport(reader::TMemoryStream& /*stream*/) override {}
};

}  // namespace tallyra::cli
