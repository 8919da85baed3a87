// What the main window needs for reading, independently of its looks: the
// serial settings with their settings file, the memory stream that
// receives the report bytes, the read hook that runs the report byte
// reader under a progress presenter, the flag of a cancelled read, and the
// decoding that the window provides. The desktop window and the
// command-line program both build on it; it knows nothing of Qt.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "reader/ProgressPresenter.h"
#include "reader/TMemoryStream.h"
#include "reader/TReadBytesPL.h"

namespace tallyra::app {

class TBaseFormCore {
 public:
  /// The read operation: the sender and the stream that receives the bytes.
  using ReadEvent = std::function<void(void* sender, reader::TMemoryStream& stream)>;

  static constexpr const char* SettingsSection = "Settings";
  static constexpr const char* DefaultComPort = "COM1";
  static constexpr std::int32_t DefaultSpeed = 38400;
  static constexpr std::int32_t DefaultCheckSumSize = 4;

  /// The settings file is `settingsFileName`, or, when it is empty, the
  /// program's own path with ".ini" in place of its extension. The fields
  /// hold the defaults until LoadSettings.
  explicit TBaseFormCore(std::string settingsFileName = {});
  virtual ~TBaseFormCore() = default;
  TBaseFormCore(const TBaseFormCore&) = delete;
  TBaseFormCore& operator=(const TBaseFormCore&) = delete;

  /// Unassigned at first; the main window points it at ReadReportBytes.
  ReadEvent OnRead;
  /// Receives the report bytes; lives as long as the object.
  reader::TMemoryStream Stream;
  std::string ComPort = DefaultComPort;
  std::int32_t Speed = DefaultSpeed;
  std::int32_t CheckSumSize = DefaultCheckSumSize;
  /// True when the last read was cancelled by the user. Set from the
  /// reader's thread, read in the caller's after the read.
  std::atomic<bool> Interrupted{false};

  /// Shows the reader's progress during ReadReportBytes (the progress
  /// window, or the command line's progress line). Not owned. When unset,
  /// the read runs without a display and cannot be cancelled.
  reader::IProgressPresenter* ProgressPresenter = nullptr;
  /// The caption of the progress display during a read (UTF-8); empty
  /// unless the program sets one (the desktop program: its title).
  std::string ReadCaption;
  /// The time limit of one read; only tests shorten it.
  std::chrono::milliseconds ReadTimeLimit = reader::TReadBytesPL::kReadTimeLimit;
  /// Handed to the reader of each read (its OnStep); only tests set it.
  decltype(reader::TReadBytesPL::OnStep) ReadStepHook;

  const std::string& SettingsFileName() const { return settingsFileName_; }

  /// Reads "COM", "Speed" and "CheckSum" of section "Settings" into the
  /// fields; a missing or unreadable file or key, or a value that is not a
  /// number, gives the default.
  void LoadSettings();
  /// Writes the three keys (Speed and CheckSum as decimal numbers),
  /// creating file and section when missing and keeping every other line.
  /// Throws EIniFileException "Unable to write to %s" with the file's path
  /// when a write is refused; keys written before stay written.
  void SaveSettings();
  void SetInterrupted() { Interrupted = true; }

  /// The read hook: empties `stream`, runs a report byte reader on ComPort
  /// at Speed with CheckSumSize under ProgressPresenter with
  /// ReadCaption, and moves `stream` to its start. A negative Speed or
  /// CheckSumSize throws std::out_of_range ("Range check error") before the
  /// port is opened; the reader's error is raised as it is. After a cancel
  /// Interrupted is true, nothing is raised, and `stream` holds the bytes
  /// received until then (not checked). A cancel that meets the read's end
  /// gives either that or the read's own outcome, never a mixture: when
  /// nothing is raised and Interrupted is false, the sum was found good.
  void ReadReportBytes(void* sender, reader::TMemoryStream& stream);

  /// Turns the bytes of `stream` into the report's lines; provided by the
  /// window.
  virtual void DecodeReport(reader::TMemoryStream& stream) = 0;

 private:
  std::string settingsFileName_;
};

}  // namespace tallyra::app
