#include "support/FileLocations.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ProgramPath.h"
#include "support/PathSeparator.h"
#include "support/UserLanguage.h"

namespace tallyra::support {
namespace {

std::mutex overrideLock;
std::optional<bool> installedOverride;

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path (a
// relative one is to be ignored), else the default under the home folder.
std::string XdgFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return WithSlash(value);
  return WithSlash(WithSlash(HomeFolder()) + underHome);
}

std::string FileName(const std::string& path) {
  const std::size_t slash = LastPathSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsInstalledCopy() {
  {
    std::lock_guard lock(overrideLock);
    if (installedOverride) return *installedOverride;
  }
  const std::string folder = ProgramFolder();
  if (folder.empty() || ::access(folder.c_str(), F_OK) != 0) return false;
  // Not writable: a packaged program. Writable but with the installed data
  // beside it (<prefix>/share/tallyra/): installed too, run by root or by
  // the owner of a private prefix, whose bin folder is no place for logs.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return true;
  std::error_code error;
  return folder.size() > 5 && folder.compare(folder.size() - 5, 5, "/bin/") == 0 &&
         std::filesystem::is_directory(InstalledDataFolder(), error);
}

void OverrideInstalledCopy(std::optional<bool> installed) {
  std::lock_guard lock(overrideLock);
  installedOverride = installed;
}

std::string ProgramFolder() {
  const std::string program = ProgramPath();
  const std::size_t slash = LastPathSeparator(program);
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

std::string UserConfigFolder() { return WithSlash(XdgFolder("XDG_CONFIG_HOME", ".config") + kAppFolderName); }

std::string UserStateFolder() { return WithSlash(XdgFolder("XDG_STATE_HOME", ".local/state") + kAppFolderName); }

std::string InstalledDataFolder() {
  // <prefix>/bin/program -> <prefix>/share/tallyra/
  std::filesystem::path folder(ProgramFolder());
  const std::filesystem::path prefix = folder.parent_path().parent_path();
  return WithSlash((prefix / "share" / kAppFolderName).string());
}

std::string SettingsFilePath() {
  return (IsInstalledCopy() ? UserConfigFolder() : ProgramFolder()) + kSettingsFileName;
}

std::string LogFilePath() {
  const std::string program = ProgramPath();
  if (program.empty() || program.back() == '/') return {};
  if (!IsInstalledCopy()) return ChangeFileExt(program, ".log");
  return UserStateFolder() + ChangeFileExt(FileName(program), ".log");
}

std::vector<std::string> StringsFileCandidates() {
  const std::string name = "Strings.ini";
  // The English texts are the built-in ones; another language has its own
  // file ("Strings.pl.ini") beside the English "Strings.ini".
  const std::string language = UserLanguage();
  const std::string languageFile = language == kBuiltInLanguage ? "" : "Strings." + language + ".ini";
  std::vector<std::string> candidates;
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
  for (const auto& part : folder) {
    made /= part;
    if (std::filesystem::is_directory(made, error)) continue;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return std::filesystem::is_directory(folder, error);
}

}  // namespace tallyra::support
