/*
 * Checks each given path by its kind: a folder, or the root of an opened disc image, goes through
 * VerifyFolder, and anything else goes through VerifyFile. Each verdict is printed as one line. A
 * path that cannot be stat'ed, or an image that fails to open, prints a single FAILED line
 * instead.
 */
#include "cli/VerifyCommand.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/EvidenceCheck.h"
#include "cli/DiscImage.h"
#include "cli/ExitStatus.h"

namespace tallyra::cli {

namespace {

/// `prefix` and `name` as one path for the user: "DIR/NAME", "IMAGE:/NAME".
std::string Shown(const std::string& prefix, const std::string& name) {
  // Avoids a doubled slash: the prefix "IMAGE:/" with "NAME" gives "IMAGE:/NAME", and an empty
  // prefix shows the bare name.
  if (prefix.empty() || prefix.back() == '/') return prefix + name;
  return prefix + "/" + name;
}

/// Prints the verdicts; true when all hold.
bool Report(const std::vector<app::TEvidenceVerdict>& verdicts, const std::string& prefix) {
  bool allHold = true;
  for (const app::TEvidenceVerdict& verdict : verdicts) {
    std::printf("%s\n", verdict.Line(Shown(prefix, verdict.Name)).c_str());
    // Every verdict is printed, even after one has failed.
    allHold = allHold && verdict.Ok();
  }
  return allHold;
}

bool VerifyPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    std::printf("%s: FAILED: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) return Report(app::VerifyFolder(path), path);
  if (IsDiscImage(path)) {
    const TDiscImageFiles image(path);
    if (image.Failed()) {
      std::printf("%s: FAILED: %s\n", path.c_str(), image.Problem().c_str());
      return false;
    }
    return Report(app::VerifyFolder(image.Root()), path + ":/");
  }
  return Report({app::VerifyFile(path)}, {});
}

}  // namespace

int RunVerify(const TVerifyOptions& options) {
  bool allHold = true;
  // VerifyPath is called first, so a failed path does not keep the later paths from being checked.
  for (const std::string& path : options.Files) allHold = VerifyPath(path) && allHold;
  std::fflush(stdout);
  return allHold ? kExitOk : kExitFailure;
}

}  // namespace tallyra::cli
