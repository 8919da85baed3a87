// File operations on the staging folder. Names of staged files come from
// report data, so every operation stays inside the folder it is given: a
// staged name is a single path component, targets are created without
// following links and never replace anything, and emptying a folder
// removes links themselves, never what they point to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallyra::burn {

/// The file name under which `sourcePath` is staged (its last component),
/// or an empty text when it has none that stays inside a folder ("", "."
/// or "..").
std::string StagedFileName(const std::string& sourcePath);

/// `folder` and `name` joined by one "/".
std::string JoinPath(const std::string& folder, const std::string& name);

/// Copies the regular file `sourcePath` into `folder` under its staged
/// file name, with its permission bits and modification time. Fails with
/// EEXIST when anything (even a dangling link) already has that name, and
/// with EINVAL when the source is not a regular file or has no staged
/// name. A half-written target is removed. Returns 0 or the errno value.
int CopyIntoFolder(const std::string& sourcePath, const std::string& folder);

/// Deletes every entry inside `folder`: files and links are unlinked,
/// subfolders are emptied the same way and removed; the folder itself
/// stays. Returns the number of entries that could not be removed (a file
/// that is gone anyway is not counted), and 1 when `folder` cannot be read.
int RemoveFolderContents(const std::string& folder);

/// The sizes of the regular files inside `folder` and its subfolders,
/// added up; links are not followed. 0 for a missing folder.
std::int64_t FolderContentSize(const std::string& folder);

/// One entry of a folder, as it is itself (a link is not followed).
struct TFolderEntry {
  std::string path;  // the folder's path joined with the entry's name
  bool isFolder = false;
  bool isRegularFile = false;
  std::int64_t size = 0;  // regular files only
};

/// The entries of `folder` ("." and ".." left out), sorted by name. False
/// when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries);

/// True when `folder` holds no entry at all (false when it cannot be read).
bool FolderIsEmpty(const std::string& folder);

}  // namespace tallyra::burn
