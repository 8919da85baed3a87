/*
 * Works out where the program's settings, log and text files are, from whether this copy counts as
 * installed. IsInstalledCopy first checks a test override under a mutex and otherwise looks at the
 * program's folder. Every path function calls it anew, choosing between the folder beside the
 * program and the user's folders. StringsFileInUse picks the first readable candidate, and
 * MakeFolderFor creates a file's folders before it is written.
 */
#include "support/FileLocations.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "support/ProgramPath.h"
#include "support/PathSeparator.h"
#include "support/UserLanguage.h"

namespace tallyra::support {
namespace {

// Guards installedOverride, which a test may set from a thread other than the one asking.
std::mutex overrideLock;
std::optional<bool> installedOverride;

std::string FileName(const std::string& path) {
  const std::size_t slash = LastPathSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsInstalledCopy() {
  {
    std::lock_guard lock(overrideLock);
    // The mutex covers only the override; the folder check runs without it.
    if (installedOverride) return *installedOverride;
  }
  const std::string folder = ProgramFolder();
  // An unknown or missing program folder counts as not installed, so the files go beside the
  // program.
  return !folder.empty() && ::access(folder.c_str(), F_OK) == 0 && IsInstalledFolder(folder);
}

void OverrideInstalledCopy(std::optional<bool> installed) {
  std::lock_guard lock(overrideLock);
  installedOverride = installed;
}

std::string ProgramFolder() {
  const std::string program = ProgramPath();
  const std::size_t slash = LastPathSeparator(program);
  // The trailing separator is kept so that callers append names directly: "/opt/x/bin/tallyra"
  // gives "/opt/x/bin/".
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

std::string SettingsFilePath() {
  return (IsInstalledCopy() ? UserConfigFolder() : ProgramFolder()) + kSettingsFileName;
}

std::string LogFilePath() {
  const std::string program = ProgramPath();
  // Without a program file name there is no log path, and "" is returned.
  if (program.empty() || program.back() == '/') return {};
  if (!IsInstalledCopy()) return ChangeFileExt(program, ".log");
  // Only the file name moves to the state folder: "/usr/bin/tallyra-cli" gives UserStateFolder()
  // plus "tallyra-cli.log".
  return UserStateFolder() + ChangeFileExt(FileName(program), ".log");
}

std::vector<std::string> StringsFileCandidates() {
  const std::string name = "Strings.ini";
  const std::string folder = IsInstalledCopy() ? InstalledDataFolder() : ProgramFolder();
  std::vector<std::string> candidates;
  // A language chosen in the program goes before everything: its own file
  // ("Strings.pl.ini"; "Strings.en.ini" is normally absent, which gives
  // the built-in English texts), then for an installed copy the English
  // file of the data folder.
  if (const std::optional<std::string> chosen = ChosenLanguage()) {
    candidates.push_back(folder + "Strings." + *chosen + ".ini");
    if (IsInstalledCopy()) candidates.push_back(folder + name);
    return candidates;
  }
  // The English texts are the built-in ones; another language has its own
  // file ("Strings.pl.ini") beside the English "Strings.ini".
  const std::string language = UserLanguage();
  // The built-in language has no file of its own.
  const std::string languageFile = language == kBuiltInLanguage ? "" : "Strings." + language + ".ini";
  if (!IsInstalledCopy()) {
    candidates.push_back(ProgramFolder() + name);
    if (!languageFile.empty()) candidates.push_back(ProgramFolder() + languageFile);
    return candidates;
  }
  candidates.push_back(UserConfigFolder() + name);
  if (!languageFile.empty()) candidates.push_back(InstalledDataFolder() + languageFile);
  candidates.push_back(InstalledDataFolder() + name);
  return candidates;
}

std::string StringsFileInUse() {
  const std::vector<std::string> candidates = StringsFileCandidates();
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  // Each branch above adds at least one candidate, so front() exists and names the preferred file
  // even when none can be read.
  return candidates.front();
}

std::string FilesInUseText(const std::string& settingsFile) {
  return "Settings: " + settingsFile + "\nLog: " + LogFilePath() + "\nTexts: " + StringsFileInUse();
}

bool MakeFolderFor(const std::string& filePath) {
  const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
  if (folder.empty()) return true;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  // Parents first, each private to the user as the XDG folders are meant
  // to be.
  std::filesystem::path made;
  // Iterating a path yields the root and then each component, so "/a/b" builds "/", "/a" and
  // "/a/b" in turn.
  for (const auto& part : folder) {
    made /= part;
    if (std::filesystem::is_directory(made, error)) continue;
    // EEXIST is tolerated because another process may create the folder at the same moment; the
    // final check still fails if a non-folder holds the name.
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return std::filesystem::is_directory(folder, error);
}

}  // namespace tallyra::support
