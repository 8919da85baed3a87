/*
 * Drives xorriso for the CD burning service. The staging folder is resolved and created once, at
 * construction, and Open checks that the program runs. Recorder finds and caches the target
 * device, which HasRecordableDrive, GetRecorderDriveLetter and Burn share. Burn checks the folder,
 * the device and the cancel state, merges any index already on the disc into the staged one, runs
 * one xorriso command that maps the staging folder onto the disc's root, and then empties the
 * folder whatever the outcome. The mutex guards the cached recorder, the volume name and the last
 * message.
 */
#include "burn/TCDBurnService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <system_error>
#include <utility>

#include "burn/DiscContents.h"
#include "burn/EBurnError.h"
#include "burn/ImapiErrorValues.h"
#include "burn/PrivateTempFolder.h"
#include "burn/StagingFiles.h"
#include "support/AtomicFile.h"
#include "support/ChecksumManifest.h"
#include "support/Log.h"

namespace tallyra::burn {
namespace {

// Appended to XDG_DATA_HOME or to HOME/.local/share by StagingFolderFor, e.g. "/d" gives
// "/d/tallyra/cd-burning".
constexpr char kStagingSubfolder[] = "tallyra/cd-burning";
// xorriso's prefix for a device address that is a plain file; DeviceAccessible and AddEarlierIndex
// strip it to get the file's path.
constexpr char kImagePrefix[] = "stdio:";

// Makes the path absolute against the current folder and removes "." and ".." lexically, e.g.
// "a/../b" run from /home/u gives /home/u/b. An empty path, or one that std::filesystem::absolute
// cannot handle, comes back unchanged.
std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

/// True when xorriso will be able to write to `device`: an image file (or
/// the folder it is to be created in) must be writable, a device file
/// readable and writable. Other address forms are left to xorriso.
bool DeviceAccessible(const std::string& device) {
  if (device.rfind(kImagePrefix, 0) == 0) {
    const std::string path = device.substr(std::strlen(kImagePrefix));
    if (path.empty()) return false;
    // An existing image file only needs to be writable; otherwise the folder it would be created
    // in is checked.
    if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as "stdio:x.iso" has no parent, so the current folder is the one that must
    // be writable and searchable.
    if (folder.empty()) folder = ".";
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
  }
  // A device file given by an absolute path must be readable and writable; any other non-empty
  // address passes and an empty one fails.
  if (!device.empty() && device.front() == '/') return ::access(device.c_str(), R_OK | W_OK) == 0;
  return !device.empty();
}

std::string StartFailureText(const std::string& program, int error) {
  return "Cannot run " + program + ": " + std::strerror(error);
}

constexpr char kCancelledText[] = "Burning was cancelled";

/// Cuts a program's output into lines (ended by LF or CR, as xorriso's
/// progress lines may be) and hands each progress line on.
class TProgressLines final {
 public:
  // Keeps a reference to the callback, so the std::function passed in must outlive this object;
  // Burn passes watch.onProgress, which lives past the xorriso run.
  explicit TProgressLines(const std::function<void(const TBurnProgress&)>& onProgress) : onProgress_(onProgress) {}
  // A line may arrive split across pieces, so the unfinished part stays in line_ until its LF or
  // CR comes. A CR LF pair yields an empty line, which ParseXorrisoProgress rejects.
  void Add(std::string_view piece) {
    for (const char c : piece) {
      if (c != '\n' && c != '\r') {
        line_ += c;
        continue;
      }
      if (const std::optional<TBurnProgress> progress = ParseXorrisoProgress(line_)) onProgress_(*progress);
      line_.clear();
    }
  }

 private:
  const std::function<void(const TBurnProgress&)>& onProgress_;
  std::string line_;
};

}  // namespace

std::string StagingFolderFor(const char* xdgDataHome, const char* home) {
  // Only absolute values count: a relative XDG_DATA_HOME falls back to HOME, and when neither is
  // absolute the empty result means the service has no staging folder.
  if (xdgDataHome && xdgDataHome[0] == '/') return JoinPath(xdgDataHome, kStagingSubfolder);
  if (home && home[0] == '/') return JoinPath(JoinPath(home, ".local/share"), kStagingSubfolder);
  return {};
}

std::string DefaultStagingFolder() {
  return StagingFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::vector<std::string> ParseDeviceList(const std::string& output) {
  // 0  -dev '/dev/sr0' rwrw-- :  'HL-DT-ST' 'DVDRAM GH24NSB0'
  static const std::regex line(R"(^\s*\d+\s+-dev\s+'([^']+)')");
  std::vector<std::string> devices;
  std::istringstream lines(output);
  std::string text;
  std::smatch match;
  while (std::getline(lines, text)) {
    if (std::regex_search(text, match, line)) devices.push_back(match[1].str());
  }
  return devices;
}

std::string XorrisoFailureText(const std::string& output) {
  static const std::regex event(R"(: (FATAL|FAILURE|SORRY) : )");
  std::istringstream lines(output);
  std::string text;
  std::string failures;
  std::string last;
  while (std::getline(lines, text)) {
    // Lines may end with CR LF; the CR is dropped so that the joined text stays clean.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    last = text;
    // Each FATAL, FAILURE or SORRY event line is kept, e.g. two SORRY lines give "line1; line2".
    // Only when no such line occurs is the last non-blank line returned, and empty output gives an
    // empty text.
    if (std::regex_search(text, event)) failures += (failures.empty() ? "" : "; ") + text;
  }
  return failures.empty() ? last : failures;
}

std::optional<TBurnProgress> ParseXorrisoProgress(std::string_view line) {
  // The whole line must be an UPDATE message; the captured message has the blanks around it
  // trimmed.
  static const std::regex update(R"(^\s*xorriso\s*:\s*UPDATE\s*:\s*(.*\S)\s*$)");
  // The activity is the text before the first colon and the percent is the first number directly
  // followed by %. For example, "Writing:  22944s  77.8%  fifo 29%" gives "Writing" and 77.8,
  // because 22944 is followed by s.
  static const std::regex figure(R"(^([^:]+):.*?(\d+(?:\.\d+)?)%)");
  const std::string text(line);
  std::smatch match;
  if (!std::regex_match(text, match, update)) return std::nullopt;
  const std::string message = match[1].str();
  TBurnProgress progress;
  if (std::regex_search(message, match, figure)) {
    progress.activity = match[1].str();
    progress.percent = std::stod(match[2].str());
  } else {
    // A message without a percentage, such as "1 files added in 1 seconds", becomes the whole
    // activity and percent stays -1.
    progress.activity = message;
  }
  return progress;
}

TCDBurnService::TCDBurnService(TBurnServiceOptions options) : options_(std::move(options)) {
  if (!options_.runner) options_.runner = std::make_shared<TSpawnProcessRunner>();
  stagingFolder_ = Absolute(options_.stagingFolder.empty() ? DefaultStagingFolder() : options_.stagingFolder);
  if (!stagingFolder_.empty()) {
    std::error_code ignored;
    // create_directories is true only when it created something, so mode 0700 is applied only to a
    // new folder and an existing one keeps its mode. Failures are ignored here; Burn's stat check
    // reports a folder that is still missing.
    if (std::filesystem::create_directories(stagingFolder_, ignored)) {
      std::filesystem::permissions(stagingFolder_, std::filesystem::perms::owner_all, ignored);
    }
  }
}

std::int32_t TCDBurnService::Open(std::string& message) {
  const TProcessResult result = options_.runner->Run({options_.program, "-version"});
  // A start that fails because the program is missing or not executable counts as not installed;
  // any other start error, or a nonzero exit, is a generic failure.
  if (result.startError == ENOENT || result.startError == EACCES) {
    message = options_.program + " is not installed";
    SetMessage(message);
    return REGDB_E_CLASSNOTREG;
  }
  if (!result.Succeeded()) {
    message = result.startError != 0 ? StartFailureText(options_.program, result.startError)
                                     : options_.program + " -version ended with exit code " +
                                           std::to_string(result.exitCode);
    SetMessage(message);
    return ImapiResult(ImapiErrorValues::Generic);
  }
  message.clear();
  return S_OK;
}

std::optional<std::string> TCDBurnService::Recorder() {
  // A named device is returned without any search and is not cached.
  if (!options_.device.empty()) return options_.device;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // recorder_ holding a value means the search has already run, even if it found nothing; that
    // empty result is returned too, so a missing drive is not searched for again.
    if (recorder_) return *recorder_;
  }
  // No drive at all makes xorriso end with a failure code; only the list
  // counts.
  const TProcessResult result = options_.runner->Run({options_.program, "-devices"});
  const std::vector<std::string> devices = ParseDeviceList(result.output);
  std::optional<std::string> found;
  if (!devices.empty()) found = devices.front();
  // The lock is taken again only to store the result. It was released during the xorriso run, so
  // LastMessage and the other locked calls are not held up by the search.
  std::lock_guard<std::mutex> guard(mutex_);
  recorder_ = found;
  return found;
}

std::int32_t TCDBurnService::HasRecordableDrive(bool& has) {
  has = Recorder().has_value();
  return S_OK;
}

std::int32_t TCDBurnService::GetRecorderDriveLetter(std::string& drive) {
  drive.clear();
  const std::optional<std::string> recorder = Recorder();
  if (!recorder) {
    SetMessage("No CD recorder found");
    return ImapiResult(ImapiErrorValues::DeviceNotPresent);
  }
  if (!DeviceAccessible(*recorder)) {
    SetMessage("Cannot write to " + *recorder);
    return ImapiResult(ImapiErrorValues::DeviceNotAccessible);
  }
  drive = *recorder;
  return S_OK;
}

std::int32_t TCDBurnService::Burn(std::intptr_t /*ownerWindow*/, const TBurnWatch& watch) {
  // The checks run in this order and stop at the first failure; none of them touches the staged
  // files.
  if (stagingFolder_.empty()) {
    SetMessage("There is no staging folder");
    return ImapiResult(ImapiErrorValues::FileAccess);
  }
  const std::optional<std::string> recorder = Recorder();
  if (!recorder) {
    SetMessage("No CD recorder found");
    return ImapiResult(ImapiErrorValues::DeviceNotPresent);
  }
  struct stat info {};
  if (::stat(stagingFolder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    SetMessage("Cannot read the staging folder " + stagingFolder_);
    return ImapiResult(ImapiErrorValues::FileAccess);
  }
  // An empty staging folder gives S_FALSE rather than an error, and nothing is run or removed.
  if (FolderIsEmpty(stagingFolder_)) {
    SetMessage("No files are waiting to be written in " + stagingFolder_);
    return S_FALSE;
  }

  auto cancelled = [&watch] { return watch.cancel != nullptr && watch.cancel->load(); };
  if (cancelled()) {
    // Cancelling before xorriso starts still discards the staged files, as a finished or failed
    // burn does.
    RemoveFolderContents(stagingFolder_);
    SetMessage(kCancelledText);
    return ImapiResult(ImapiErrorValues::UserAbort);
  }

  std::string failedPath;
  // The disc's earlier index is merged into the staged one before writing. A failure to write the
  // staged index discards the staging folder, and nothing is burnt.
  if (const int error = AddEarlierIndex(*recorder, watch.cancel, failedPath)) {
    RemoveFolderContents(stagingFolder_);
    SetMessage("Cannot write " + failedPath + ": " + support::WriteErrorText(error));
    return ImapiResult(ImapiErrorValues::FileAccess);
  }

  // Patterns off: staged names are data, never wildcards. -dev (not
  // -outdev) keeps what the disc already holds and adds a session.
  TProgressLines lines(watch.onProgress);
  TProcessWatch processWatch;
  if (watch.onProgress) processWatch.onOutput = [&lines](std::string_view piece) { lines.Add(piece); };
  processWatch.stop = watch.cancel;
  // -abort_on FAILURE and -return_with SORRY 32 make xorriso stop and end with a failure code on
  // serious events, so Succeeded reflects them.
  std::vector<std::string> command{options_.program, "-abort_on", "FAILURE", "-return_with", "SORRY", "32",
                                   "-disk_pattern", "off", "-iso_rr_pattern", "off",
                                   "-dev", *recorder, "-joliet", "on"};
  const std::string volumeName = VolumeName();
  if (!volumeName.empty()) command.insert(command.end(), {"-volid", volumeName});
  // -map puts the staging folder's contents at the disc's root, and -commit writes the session.
  command.insert(command.end(), {"-map", stagingFolder_, "/", "-commit"});
  const TProcessResult result = options_.runner->Run(command, processWatch);
  // The staged files are removed before the result is examined, so every outcome of the run leaves
  // the folder empty.
  RemoveFolderContents(stagingFolder_);

  // A burn that xorriso finished stands, even when Cancel came too late.
  if (result.Succeeded()) {
    SetMessage({});
    return S_OK;
  }
  // A failed run counts as cancelled whenever the cancel flag is set by now, even if the failure
  // had another cause.
  if (cancelled()) {
    SetMessage(kCancelledText);
    return ImapiResult(ImapiErrorValues::UserAbort);
  }
  if (result.startError != 0) {
    SetMessage(StartFailureText(options_.program, result.startError));
    return ImapiResult(ImapiErrorValues::Generic);
  }
  // When xorriso printed nothing, the exit code is the only reason left.
  std::string reason = XorrisoFailureText(result.output);
  if (reason.empty()) reason = options_.program + " ended with exit code " + std::to_string(result.exitCode);
  SetMessage("Writing to " + *recorder + " failed: " + reason);
  return ImapiResult(ImapiErrorValues::Generic);
}

// Every way of not finding an earlier index returns 0; only an error from writing the merged index
// into the staging folder is passed back.
int TCDBurnService::AddEarlierIndex(const std::string& recorder, const std::atomic<bool>* stop,
                                    std::string& failedPath) {
  // Only a burn that brings an index of its own keeps the disc's whole.
  if (!support::PathExists(support::ManifestPath(stagingFolder_))) return 0;
  // A blank disc, a new image file or a disc without an index has nothing
  // to take over: xorriso then fails to find the file, which is no fault.
  if (recorder.rfind(kImagePrefix, 0) == 0 && !support::PathExists(recorder.substr(std::strlen(kImagePrefix)))) {
    return 0;
  }
  std::string text;
  try {
    // The disc's copy is extracted into a scratch folder outside the staging folder, which -map
    // would otherwise put on the disc.
    const TPrivateTempFolder scratch;
    const std::string earlier = scratch.Path() + "/" + support::kManifestFileName;
    TProcessWatch watch;
    watch.stop = stop;
    const TProcessResult read = options_.runner->Run(
        {options_.program, "-abort_on", "FAILURE", "-return_with", "SORRY", "32", "-disk_pattern", "off",
         "-iso_rr_pattern", "off", "-indev", recorder, "-osirrox", "on", "-extract",
         std::string("/") + support::kManifestFileName, earlier},
        watch);
    // A failed extraction (no index on the disc, a blank disc, a cancel) or an unreadable copy is
    // treated as no earlier index.
    if (!read.Succeeded() || support::ReadManifest(earlier, text) != 0) return 0;
  } catch (const EBurnError& error) {
    // Without a place to read it into, the burn goes on with its own index.
    support::WriteLog(std::string("TCDBurnService.AddEarlierIndex: ") + error.what());
    return 0;
  }
  // The earlier text is merged into the staged manifest; when Error is nonzero, merged.Path names
  // the file that failed.
  const TDiscIndexResult merged = AddEarlierDiscIndex(stagingFolder_, text);
  failedPath = merged.Path;
  return merged.Error;
}

std::string TCDBurnService::LastMessage() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lastMessage_;
}

void TCDBurnService::SetVolumeName(std::string name) {
  std::lock_guard<std::mutex> guard(mutex_);
  options_.volumeName = std::move(name);
}

std::string TCDBurnService::VolumeName() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return options_.volumeName;
}

// Every failure path above stores its text here, and a successful burn clears it.
void TCDBurnService::SetMessage(std::string message) {
  std::lock_guard<std::mutex> guard(mutex_);
  lastMessage_ = std::move(message);
}

}  // namespace tallyra::burn
