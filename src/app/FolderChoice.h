// What the folder choice dialog shows and does, independently of its
// looks: the drives (on this system the mounted file systems that hold
// files), the entries of the folder list for the folder opened last, and
// the creation of a new folder inside it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tallyra::app {

/// Raised when a new folder cannot be made; the message says why.
class EFolderError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The mount points listed in `mountsText` (the format of
/// /proc/self/mounts: device, mount point, type, ... with blanks written
/// as octal escapes), leaving out pseudo file systems (proc, sysfs,
/// cgroup, devpts, ...) and everything mounted under /proc, /sys, /dev
/// and /run. Each point once; "/" first, the others sorted.
std::vector<std::string> ParseMountPoints(std::string_view mountsText);

/// ParseMountPoints of the running system's mount table; just "/" when the
/// table cannot be read.
std::vector<std::string> MountedDrives();

/// The drive of `drives` that holds `folder`: the longest mount point that
/// is `folder` or one of its parents; "/" when none is.
std::string DriveOfFolder(const std::string& folder, const std::vector<std::string>& drives);

/// One line of the folder list.
struct TFolderEntry {
  std::string Name;  ///< shown text: the drive's path for the first line, else the folder's name
  std::string Path;  ///< the full path, opened when the line is chosen
  int Level = 0;     ///< indentation: 0 for the drive
  bool Opened = false;  ///< the drive, the parents of the current folder and the current folder itself
};

/// The list for `folder` on `drive`: the drive, each folder on the way
/// down to `folder` and `folder` itself (opened), then the folders inside
/// `folder` (not hidden ones, whose names begin with "."), sorted without
/// regard to case. A folder outside `drive` is listed from "/". A folder
/// that cannot be read lists no folders inside it.
std::vector<TFolderEntry> FolderEntries(const std::string& folder, const std::string& drive);

/// `folder` + "/" + `name` (no doubled "/" after the root).
std::string JoinFolder(const std::string& folder, const std::string& name);

/// True for a name that a new folder may have: not empty, not "." or
/// "..", without "/" and without a NUL byte.
bool IsValidFolderName(std::string_view name);

/// Makes the folder `name` inside `folder` and returns its path; a folder
/// of that name that is already there is returned as it is. An empty
/// `name` makes nothing and returns an empty text. Raises EFolderError for
/// a name that IsValidFolderName refuses or a folder that cannot be made
/// (no write access, a missing parent, ...).
std::string CreateSubFolder(const std::string& folder, const std::string& name);

}  // namespace tallyra::app
