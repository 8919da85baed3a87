// The read of the report bytes, for any caller that has serial settings: a
// report byte reader on the settings' port under a progress display, the
// flag of a cancelled read, and the limits that tests shorten. The base
// form's read hook runs it with its own settings; the command line runs it
// with the settings it was given.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "app/SerialSettings.h"
#include "reader/ProgressPresenter.h"
#include "reader/TMemoryStream.h"
#include "reader/TReadBytesPL.h"

namespace tallyra::app {

class TReadHook {
 public:
  TReadHook() = default;
  TReadHook(const TReadHook&) = delete;
  TReadHook& operator=(const TReadHook&) = delete;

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
  /// The time limits of one read; only tests shorten them.
  reader::TReadLimits ReadLimits;
  /// Handed to the reader of each read (its OnStep); only tests set it.
  decltype(reader::TReadBytesPL::OnStep) ReadStepHook;
  /// Handed to the reader of each read: true ends the wait for the ECR to
  /// finish a cancelled report (the command line: a second Ctrl-C).
  std::function<bool()> LeaveCancelledReport;

  /// Set by ReadReportBytes: why the raw copy could not be written
  /// (TReadBytesPL::RawCopyWarning); empty when it was.
  std::string RawCopyWarning;

  void SetInterrupted() { Interrupted = true; }

  /// Empties `stream`, runs a report byte reader on the settings' ComPort
  /// at Speed with CheckSumSize under ProgressPresenter with ReadCaption,
  /// and moves `stream` to its start. A negative Speed or CheckSumSize
  /// throws std::out_of_range ("Range check error") before the port is
  /// opened; the reader's error is raised as it is. After a cancel
  /// Interrupted is true, nothing is raised, and `stream` holds the bytes
  /// received until then (not checked). A cancel that meets the read's end
  /// gives either that or the read's own outcome, never a mixture: when
  /// nothing is raised and Interrupted is false, the sum was found good.
  void ReadReportBytes(const TSerialSettings& settings, reader::TMemoryStream& stream);
};

}  // namespace tallyra::app
