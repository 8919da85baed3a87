// tallyra-cli verify: checks reports kept as evidence (app/EvidenceCheck.h)
// in folders, disc images, mounted discs or single files, one line per
// file on standard output.
#pragma once

#include <string>
#include <vector>

namespace tallyra::cli {

struct TVerifyOptions {
  /// What the usage message calls the paths.
  static constexpr const char* kFilesName = "PATH";
  /// Folders (a mounted disc is one), ISO images and single files.
  std::vector<std::string> Files;
};

/// Prints "NAME: OK (...)" or "NAME: FAILED: ..." for every file checked;
/// a file of a folder is shown as FOLDER/NAME, one of an image as
/// IMAGE:/NAME. Exit status: 0 when every file holds, 1 otherwise.
int RunVerify(const TVerifyOptions& options);

}  // namespace tallyra::cli
