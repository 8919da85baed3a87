// Where an installed copy keeps its files on Linux: the XDG base folders
// of the user, and the installed data folder beside <prefix>/bin/.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "support/FileLocations.h"

namespace tallyra::support {
namespace {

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

}  // namespace

bool IsInstalledFolder(const std::string& folder) {
  // Not writable: a packaged program. Writable but with the installed data
  // beside it (<prefix>/share/tallyra/): installed too, run by root or by
  // the owner of a private prefix, whose bin folder is no place for logs.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return true;
  std::error_code error;
  return folder.size() > 5 && folder.compare(folder.size() - 5, 5, "/bin/") == 0 &&
         std::filesystem::is_directory(InstalledDataFolder(), error);
}

std::string UserConfigFolder() { return WithSlash(XdgFolder("XDG_CONFIG_HOME", ".config") + kAppFolderName); }

std::string UserStateFolder() { return WithSlash(XdgFolder("XDG_STATE_HOME", ".local/state") + kAppFolderName); }

std::string InstalledDataFolder() {
  // <prefix>/bin/program -> <prefix>/share/tallyra/
  std::filesystem::path folder(ProgramFolder());
  const std::filesystem::path prefix = folder.parent_path().parent_path();
  return WithSlash((prefix / "share" / kAppFolderName).string());
}

}  // namespace tallyra::support
