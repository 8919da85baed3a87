// A folder of the program's own for files that only live while a burn
// runs: made under the system's temporary directory ($TMPDIR, else /tmp)
// with a name no one else can take (mkdtemp, mode 0700), and removed with
// everything in it when the object goes. The report to be burnt is written
// there, never beside the program, whose folder may be read-only and may
// hold a user's file of the same name.
#pragma once

#include <string>

namespace tallyra::burn {

class TPrivateTempFolder final {
 public:
  /// EBurnError "Cannot create a temporary folder in <dir>: <reason>".
  TPrivateTempFolder();
  ~TPrivateTempFolder();
  TPrivateTempFolder(const TPrivateTempFolder&) = delete;
  TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

  /// The folder's absolute path, without a trailing "/".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tallyra::burn
