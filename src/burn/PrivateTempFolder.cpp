/*
 * Creates a private folder with mkdtemp and removes it recursively when destroyed.
 */
#include "burn/PrivateTempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "burn/EBurnError.h"

namespace tallyra::burn {

TPrivateTempFolder::TPrivateTempFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  // Falls back to /tmp when the system's temporary directory cannot be found.
  const std::string folder = error ? std::string("/tmp") : base.string();
  std::string pattern = (std::filesystem::path(folder) / "tallyra-burn-XXXXXX").string();
  // mkdtemp writes the six random characters into pattern in place, so pattern then holds the
  // created folder's path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw EBurnError("Cannot create a temporary folder in " + folder + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TPrivateTempFolder::~TPrivateTempFolder() {
  std::error_code ignored;
  // Errors are swallowed, since a destructor must not throw.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tallyra::burn
