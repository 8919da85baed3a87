/*
 * Decides at start-up whether and how the main window offers burning, either from a Windows
 * version code or from whether a recorder is present, and burns files through the CDBurn_TLB
 * component. BurnFileWithComBurner burns one existing file. BurnReportsWithComBurner widens the
 * given paths with their .txt/.bin companions (DiscFilesFor), copies them into a private folder,
 * adds an index, and burns that set. Both go through BurnThroughComponent, which connects, stages
 * each file and burns, and both report failures as a TBurnOutcome.
 */
#include "burn/BurnFlow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "burn/CDBurn_TLB.h"
#include "burn/DiscContents.h"
#include "burn/EBurnError.h"
#include "burn/EOleSysError.h"
#include "burn/PrivateTempFolder.h"
#include "burn/StagingFiles.h"
#include "support/AtomicFile.h"
#include "support/ChecksumManifest.h"

namespace tallyra::burn {

std::uint8_t GetWindowsVersion(const std::optional<TOSVersionInfo>& info) {
  if (!info) return kWinUnknown;
  const std::uint32_t major = info->dwMajorVersion;
  const std::uint32_t minor = info->dwMinorVersion;
  if (info->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && major == 4) {
    if (minor == 0) return kWin95;
    // For 4.10, an 'A' at index 1 of the service-pack text marks 98 SE; text shorter than two
    // characters gives plain 98.
    if (minor == 10) return info->szCSDVersion.size() >= 2 && info->szCSDVersion[1] == 'A' ? kWin98SE : kWin98;
    if (minor == 90) return kWinMe;
  } else if (info->dwPlatformId == VER_PLATFORM_WIN32_NT) {
    // NT major versions 1 to 4 all count as NT4; NT 5.2, 6.2 and any later version fall through to
    // unknown.
    if (major >= 1 && major <= 4) return kWinNT4;
    if (major == 5 && minor == 0) return kWin2000;
    if (major == 5 && minor == 1) return kWinXP;
    if (major == 6 && minor == 0) return kWinVista;
    if (major == 6 && minor == 1) return kWin7;
  }
  return kWinUnknown;
}

std::uint8_t GetWindowsVersion() { return GetWindowsVersion(std::nullopt); }

namespace {

TBurnerChoice WithBurnButton(TBurnPath path) {
  TBurnerChoice choice;
  choice.path = path;
  choice.showBurnButton = true;
  // Only the component path asks for InstallComBurner; the print and exit positions stay unset
  // because the toolbar keeps its burn button.
  choice.installComBurner = path == TBurnPath::ComBurner;
  return choice;
}

TBurnerChoice WithoutBurnButton() {
  TBurnerChoice choice;
  choice.printLeft = kPrintLeftWithoutBurn;
  choice.exitLeft = kExitLeftWithoutBurn;
  return choice;
}

}  // namespace

TBurnerChoice ChooseBurnerForWindowsVersion(std::uint8_t versionCode) {
  if (versionCode == kWinXP) return WithBurnButton(TBurnPath::ShellBurner);
  if (versionCode == kWinVista || versionCode == kWin7) return WithBurnButton(TBurnPath::ComBurner);
  return WithoutBurnButton();
}

TBurnerChoice ChooseBurner(bool recorderPresent) {
  return recorderPresent ? WithBurnButton(TBurnPath::ShellBurner) : WithoutBurnButton();
}

void InstallComBurner() {}

namespace {

/// Takes the files staged by a burn out of the staging folder again unless
/// the burn took them (and then emptied the staging folder itself).
class TStagedFiles final {
 public:
  explicit TStagedFiles(std::string folder) : folder_(std::move(folder)) {}
  ~TStagedFiles() {
    if (keep_) return;
    // Each staged copy is found by its staged name in the staging folder; unlink errors are
    // ignored.
    for (const std::string& path : paths_) ::unlink(JoinPath(folder_, StagedFileName(path)).c_str());
  }
  TStagedFiles(const TStagedFiles&) = delete;
  TStagedFiles& operator=(const TStagedFiles&) = delete;
  void Add(const std::string& path) { paths_.push_back(path); }
  void Keep() { keep_ = true; }

 private:
  std::string folder_;
  std::vector<std::string> paths_;
  bool keep_ = false;
};

/// The burn through CDBurn_TLB::TCDBurner: connect, FileForWrite for each
/// of `files` (messages name a file as `shown` gives it), Burn, release.
/// On success `device` is the recorder written to.
TBurnOutcome BurnThroughComponent(const TBurnServiceOptions& options, const std::vector<std::string>& files,
                                  std::string (*shown)(const std::string& path), std::string& device) {
  CDBurn_TLB::TCDBurner burner(options);
  try {
    burner.Connect();
  } catch (const EOleSysError& error) {
    return {false, std::string("Cannot burn: ") + error.what()};
  }
  CDBurn_TLB::_CDBurner& component = burner.DefaultInterface();
  device = component.DeviceName();
  if (device.empty()) return {false, "No CD recorder found"};
  // When any return below comes before Keep, the destruction of staged removes the files staged so
  // far.
  TStagedFiles staged(component.StageAreaFikderPath());
  for (const std::string& path : files) {
    // A nonzero FileForWrite result stops the loop; the message joins the file, as shown formats
    // it, with the component's last message.
    if (burner.FileForWrite(path) != 0) return {false, "Cannot stage " + shown(path) + ": " + component.LastMessage()};
    staged.Add(path);
  }
  // Keep comes before Burn, so from here on the staged files are left to the component even when
  // Burn fails.
  staged.Keep();
  if (burner.Burn(0) != 0) return {false, "Burn failed: " + component.LastMessage()};
  return {true, {}};
}

std::string WholePath(const std::string& path) { return path; }

}  // namespace

TBurnOutcome BurnFileWithComBurner(const std::string& path, const TBurnServiceOptions& options) {
  struct stat info {};
  // Only an existing regular file is accepted; an empty path, a directory and a failed stat all
  // give the same message.
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {false, "No such file: " + path};
  }
  std::string device;
  TBurnOutcome outcome = BurnThroughComponent(options, {path}, WholePath, device);
  if (outcome.ok) outcome.message = "Burnt " + path + " to " + device;
  return outcome;
}

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// The path a file is known by, so that one file given twice (or given and
/// found as a companion) is burnt once.
std::string SameFileKey(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Lexical normalising makes ./r.txt and r.txt one key without touching the disc, and links are
  // not followed; when absolute() fails, the path is used as given.
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

std::vector<std::string> DiscFilesFor(const std::vector<std::string>& paths, std::vector<std::string>& leftOut) {
  std::vector<std::string> files;
  std::set<std::string> seen;
  const auto add = [&](const std::string& path) {
    if (seen.insert(SameFileKey(path)).second) files.push_back(path);
  };
  for (const std::string& path : paths) {
    const std::string name = StagedFileName(path);
    // Names are compared by staged file name, so a SHA256SUMS in any folder is left out.
    if (name == support::kManifestFileName || name == kDiscReadmeName) {
      leftOut.push_back(path);
      continue;
    }
    add(path);
    for (const auto& [own, other] : {std::pair{".txt", ".bin"}, std::pair{".bin", ".txt"}}) {
      if (!EndsWith(path, own)) continue;
      // Drops the four-character extension: r.txt gives the companion r.bin and r.bin gives r.txt,
      // which is added only when it exists as a regular file.
      const std::string companion = path.substr(0, path.size() - 4) + other;
      if (IsRegularFile(companion)) add(companion);
    }
  }
  return files;
}

TBurnOutcome BurnReportsWithComBurner(const std::vector<std::string>& paths, TBurnServiceOptions options) {
  for (const std::string& path : paths) {
    // Every given path must exist before anything is staged; one missing path fails the whole
    // burn.
    if (!IsRegularFile(path)) return {false, "No such file: " + path};
  }
  std::vector<std::string> leftOut;
  const std::vector<std::string> files = DiscFilesFor(paths, leftOut);
  if (files.empty()) return {false, "No report to burn: SHA256SUMS and README.txt are made for each disc"};
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const std::string& file : files) {
    const std::string name = StagedFileName(file);
    // Staging goes by file name alone, so a/r.txt and b/r.txt collide and fail.
    if (!taken.insert(name).second) return {false, "Two files to burn are named " + name + "; the disc holds one"};
    names.push_back(name);
  }
  std::string report = names.front();
  // The volume name comes from the first .txt name in disc order, or from the first file's name
  // when no .txt is listed; for [r.bin, r.txt] it uses r.txt.
  for (const std::string& name : names) {
    if (EndsWith(name, ".txt")) {
      report = name;
      break;
    }
  }
  options.volumeName = DiscVolumeName(report);

  try {
    // The disc's set is made in a folder of this burn's own: the index
    // lists exactly the bytes that are staged.
    const TPrivateTempFolder disc;
    for (const std::string& file : files) {
      if (const int error = CopyIntoFolder(file, disc.Path())) {
        return {false, "Cannot copy " + file + " to " + disc.Path() + ": " + std::strerror(error)};
      }
    }
    // The index covers the copied files only; README.txt and SHA256SUMS are appended after it so
    // that they are staged too.
    const TDiscIndexResult index = WriteDiscIndex(disc.Path(), names);
    if (index.Error != 0) return {false, "Cannot write " + index.Path + ": " + support::WriteErrorText(index.Error)};
    names.push_back(kDiscReadmeName);
    names.push_back(support::kManifestFileName);

    std::vector<std::string> staged;
    for (const std::string& name : names) staged.push_back(JoinPath(disc.Path(), name));
    std::string device;
    // Messages here name staged files by their staged name, not by the temporary folder's path.
    const TBurnOutcome burnt = BurnThroughComponent(options, staged, StagedFileName, device);
    if (!burnt.ok) return burnt;
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    std::string message = "Burnt " + list + " to " + device + " as volume " + options.volumeName;
    if (!leftOut.empty()) message += " (the disc has its own SHA256SUMS and README.txt; the ones given were left out)";
    return {true, message};
  } catch (const EBurnError& error) {
    return {false, error.what()};
  }
}

}  // namespace tallyra::burn
