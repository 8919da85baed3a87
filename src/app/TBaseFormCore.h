// What the main window needs for reading, independently of its looks: the
// serial settings with their settings file, the memory stream that
// receives the report bytes, the read hook that runs the report byte
// reader under a progress presenter, the flag of a cancelled read, and the
// decoding that the window provides. The desktop window builds on it; it
// knows nothing of Qt. The settings (TSerialSettings) and the read
// (TReadHook) are values of their own that the command line uses without
// a form.
#pragma once

#include <functional>
#include <string>

#include "app/ReadHook.h"
#include "app/SerialSettings.h"
#include "reader/TMemoryStream.h"

namespace tallyra::app {

class TBaseFormCore : public TSerialSettings, public TReadHook {
 public:
  /// The read operation: the sender and the stream that receives the bytes.
  using ReadEvent = std::function<void(void* sender, reader::TMemoryStream& stream)>;

  /// The settings file is `settingsFileName`, or, when it is empty, the
  /// program's own path with ".ini" in place of its extension. The
  /// settings hold the defaults until LoadSettings.
  explicit TBaseFormCore(std::string settingsFileName = {});
  virtual ~TBaseFormCore() = default;
  TBaseFormCore(const TBaseFormCore&) = delete;
  TBaseFormCore& operator=(const TBaseFormCore&) = delete;

  /// Unassigned at first; the main window points it at ReadReportBytes.
  ReadEvent OnRead;
  /// Receives the report bytes; lives as long as the object.
  reader::TMemoryStream Stream;

  const std::string& SettingsFileName() const { return settingsFileName_; }

  /// Loads the serial settings from the settings file (TSerialSettings::Load).
  void LoadSettings();
  /// Saves the serial settings to the settings file (TSerialSettings::Save,
  /// which names what it throws).
  void SaveSettings();

  /// The read hook: TReadHook::ReadReportBytes with this form's settings.
  void ReadReportBytes(void* sender, reader::TMemoryStream& stream);

  /// Turns the bytes of `stream` into the report's lines; provided by the
  /// window.
  virtual void DecodeReport(reader::TMemoryStream& stream) = 0;

 private:
  std::string settingsFileName_;
};

}  // namespace tallyra::app
