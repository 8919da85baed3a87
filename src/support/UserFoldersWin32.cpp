// Where an installed copy keeps its files on Windows: the settings in the
// user's roaming application data (%APPDATA%/tallyra/), the log in the
// local one (%LOCALAPPDATA%/tallyra/), which stays on this machine; the
// texts that come with the program beside it, where the installer puts
// them. Paths use '/' as the program's own path does (see OwnExecutable).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <io.h>

#include "support/FileLocations.h"

namespace tallyra::support {
namespace {

std::string WithSlash(std::string folder) {
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// `folder` lies in `parent` (letter case and the kind of slash ignored).
bool IsWithin(std::string folder, const std::string& parent) {
  if (parent.empty()) return false;
  folder = WithSlash(folder);
  const std::string prefix = WithSlash(parent);
  if (folder.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), folder.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// A folder of the user's application data: the variable, else its usual
// place in the user's profile, else (no profile at all) beside the
// program, as a portable copy keeps its files.
std::string AppDataFolder(const char* variable, const char* inProfile) {
  std::string base = Variable(variable);
  if (base.empty() && !Variable("USERPROFILE").empty()) base = WithSlash(Variable("USERPROFILE")) + inProfile;
  if (base.empty()) return ProgramFolder();
  return WithSlash(WithSlash(base) + kAppFolderName);
}

}  // namespace

bool IsInstalledFolder(const std::string& folder) {
  // Installers put programs under Program Files, which only administrators
  // may write; a copy anywhere else (unpacked into the user's folders, on
  // a stick) is portable and keeps its files beside it, unless its folder
  // cannot be written.
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
    if (IsWithin(folder, Variable(name))) return true;
  }
  return ::_access(folder.c_str(), 2) != 0;
}

std::string UserConfigFolder() { return AppDataFolder("APPDATA", "AppData/Roaming"); }

std::string UserStateFolder() { return AppDataFolder("LOCALAPPDATA", "AppData/Local"); }

std::string InstalledDataFolder() { return ProgramFolder(); }

}  // namespace tallyra::support
