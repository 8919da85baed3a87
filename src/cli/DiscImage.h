// Disc images for `tallyra-cli verify`: an ISO 9660 image (what `burn
// --device stdio:FILE` writes) is read without mounting it: xorriso copies
// its files into a private temporary folder, which goes when the object
// does.
#pragma once

#include <memory>
#include <string>

namespace tallyra::cli {

/// True when the regular file at `path` is an ISO 9660 image: the volume
/// descriptor at byte 32768 begins with its mark "CD001".
bool IsDiscImage(const std::string& path);

class TDiscImageFiles final {
 public:
  /// Extracts the files of the last session of `image`. Failed() and
  /// Problem() say whether that worked.
  explicit TDiscImageFiles(const std::string& image);
  ~TDiscImageFiles();
  TDiscImageFiles(const TDiscImageFiles&) = delete;
  TDiscImageFiles& operator=(const TDiscImageFiles&) = delete;

  bool Failed() const { return !problem_.empty(); }
  /// Why the image could not be read (xorriso's reason).
  const std::string& Problem() const { return problem_; }
  /// The folder that holds the image's root.
  const std::string& Root() const { return root_; }

 private:
  struct TFolder;
  std::unique_ptr<TFolder> folder_;
  std::string root_;
  std::string problem_;
};

}  // namespace tallyra::cli
