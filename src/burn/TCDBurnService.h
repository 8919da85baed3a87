// The CD burning service of this platform: a per-user staging folder that
// stands for the CD burning area, and xorriso as the recorder's writer.
// Its operations carry the names and result codes of the burning object
// the burners were built for: HasRecordableDrive, GetRecorderDriveLetter
// (here the recorder's device path, e.g. "/dev/sr0") and Burn, which
// writes everything staged to the disc as a new session and then empties
// the staging folder.
//
// A named output device replaces the recorder search: xorriso's "stdio:"
// targets ("stdio:/tmp/report.iso") write an image file instead of a disc.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "burn/ProcessRunner.h"

namespace tallyra::burn {

/// Result codes of the service (32-bit, as the burning object's).
inline constexpr std::int32_t S_OK = 0;
/// Burn: nothing was waiting in the staging folder, nothing was written.
inline constexpr std::int32_t S_FALSE = 1;
/// Open: the burning program is not installed.
inline constexpr std::int32_t REGDB_E_CLASSNOTREG = static_cast<std::int32_t>(0x80040154u);

struct TBurnServiceOptions {
  /// The staging folder; empty: DefaultStagingFolder(). Created (mode
  /// 0700) when missing.
  std::string stagingFolder;
  /// The device written to, as xorriso names it ("/dev/sr1",
  /// "stdio:/tmp/x.iso"); empty: the first drive `xorriso -devices` lists.
  std::string device;
  /// Runs xorriso; null: a TSpawnProcessRunner.
  std::shared_ptr<TProcessRunner> runner;
  /// The burning program's name or path.
  std::string program = "xorriso";
  /// The disc's volume name (DiscVolumeName); empty: xorriso's own.
  std::string volumeName;
};

/// The staging folder for the given environment values (null: unset):
/// <XDG_DATA_HOME>/tallyra/cd-burning when that is an absolute path, else
/// <HOME>/.local/share/tallyra/cd-burning; empty when neither is usable.
std::string StagingFolderFor(const char* xdgDataHome, const char* home);
/// StagingFolderFor the process environment.
std::string DefaultStagingFolder();

/// The device paths in the output of `xorriso -devices`, in order.
std::vector<std::string> ParseDeviceList(const std::string& output);

/// The lines of xorriso output that explain a failure (its FATAL, FAILURE
/// and SORRY events, joined by "; "), or its last non-empty line.
std::string XorrisoFailureText(const std::string& output);

/// How far a running burn is: the share written (0 to 100; negative while
/// xorriso gives no figure) and what xorriso is doing, in its own words
/// ("Writing", "1 files added in 1 seconds").
struct TBurnProgress {
  double percent = -1;
  std::string activity;
};

/// The progress that one line of xorriso output reports (its UPDATE
/// messages: "xorriso : UPDATE : Writing:  22944s  77.8%  fifo 29% ..."),
/// or nothing for any other line.
std::optional<TBurnProgress> ParseXorrisoProgress(std::string_view line);

/// Watching one burn.
struct TBurnWatch {
  /// Each progress line, as xorriso writes it; called in the burning
  /// thread.
  std::function<void(const TBurnProgress&)> onProgress;
  /// Set by the user's Cancel: xorriso is interrupted (it releases the
  /// drive and ends) and the burn ends with UserAbort. A disc whose
  /// writing had begun may be unusable.
  const std::atomic<bool>* cancel = nullptr;
};

class TCDBurnService final {
 public:
  explicit TCDBurnService(TBurnServiceOptions options = {});

  /// Checks that the burning program can be run (`xorriso -version`).
  /// S_OK; REGDB_E_CLASSNOTREG when it is not installed; Generic when it
  /// started but failed. `message` then says why.
  std::int32_t Open(std::string& message);

  /// `has`: a recorder is there (a named device always counts). The drive
  /// search runs once; its result is kept.
  std::int32_t HasRecordableDrive(bool& has);

  /// The recorder's device path. DeviceNotPresent without a recorder;
  /// DeviceNotAccessible when the device cannot be opened for writing
  /// (for an image file: its folder cannot be written).
  std::int32_t GetRecorderDriveLetter(std::string& drive);

  /// Writes everything in the staging folder to the recorder, appending a
  /// session to what the disc (or image file) already holds, and then
  /// empties the staging folder, also when the writing failed. S_OK;
  /// S_FALSE when nothing was staged; FileAccess without a staging folder;
  /// DeviceNotPresent without a recorder; Generic when xorriso failed (the
  /// staged files are removed all the same); UserAbort when `watch`'s
  /// cancel was set before xorriso had finished. LastMessage then says
  /// why, with xorriso's own reason. `ownerWindow` is accepted for the
  /// burners' sake; nothing here shows a window.
  std::int32_t Burn(std::intptr_t ownerWindow, const TBurnWatch& watch = {});

  /// The volume name the next Burn gives the disc (empty: xorriso's own).
  void SetVolumeName(std::string name);

  /// The staging folder (absolute), or empty when there is none.
  const std::string& StagingFolder() const { return stagingFolder_; }

  /// Why the last operation failed, in a line for the user.
  std::string LastMessage() const;

 private:
  std::optional<std::string> Recorder();
  /// Takes the index (SHA256SUMS) that `recorder` already holds from an
  /// earlier burn into the staged one, so that the disc's index covers the
  /// earlier files too. 0, or the errno value of a staged file that could
  /// not be written (`failedPath`); a disc without an index is no failure.
  int AddEarlierIndex(const std::string& recorder, const std::atomic<bool>* stop, std::string& failedPath);
  std::string VolumeName() const;
  void SetMessage(std::string message);

  TBurnServiceOptions options_;
  std::string stagingFolder_;
  mutable std::mutex mutex_;
  std::optional<std::optional<std::string>> recorder_;  // searched once
  std::string lastMessage_;
};

}  // namespace tallyra::burn
