// What the end-to-end tests of tallyra-cli share: the exit statuses, and a
// copy of the program in a folder of its own, so that the settings file
// and the log beside it are the test's.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "common/TempDir.h"

namespace tallyra::testing {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ProgramCopy final {
 public:
  /// Links the built tallyra-cli into the folder (copies it where a link
  /// cannot be made).
  ProgramCopy() {
    std::error_code linked;
    std::filesystem::create_hard_link(TALLYRA_CLI_PATH, Program(), linked);
    if (linked) std::filesystem::copy_file(TALLYRA_CLI_PATH, Program());
  }

  std::string Program() const { return folder_.File("tallyra-cli"); }
  /// A file beside the program.
  std::string File(const std::string& name) const { return folder_.File(name); }
  const TempDir& Folder() const { return folder_; }

 private:
  TempDir folder_;
};

}  // namespace tallyra::testing
