/*
 * Turns the mount table into a list of drives, finds the drive that holds a folder, builds the
 * rows of the folder list and makes new subfolders. ParseMountPoints reads device, point and type
 * from each line, unescapes the point and drops pseudo file systems and mounts under the system
 * trees. MountedDrives feeds it the running system's table and makes sure "/" is in the result.
 * DriveOfFolder and FolderEntries both test containment with IsInTree, so a folder's chain of
 * parents starts at its drive. CreateSubFolder checks the name with IsValidFolderName and joins it
 * with JoinFolder before calling mkdir.
 */
#include "app/FolderChoice.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app/CompareText.h"

namespace tallyra::app {

namespace {

// File systems that hold no files of the user.
constexpr std::string_view kPseudoFileSystems[] = {
    "proc",    "sysfs",     "devpts",   "devtmpfs",    "cgroup",     "cgroup2", "securityfs",
    "pstore",  "debugfs",   "tracefs",  "configfs",    "fusectl",    "mqueue",  "hugetlbfs",
    "bpf",     "autofs",    "binfmt_misc", "rpc_pipefs", "nsfs",     "efivarfs", "selinuxfs",
    "ramfs",   "squashfs",  "fuse.gvfsd-fuse", "fuse.portal"};

// Mount points under these hold the system's own files.
constexpr std::string_view kSystemTrees[] = {"/proc", "/sys", "/dev", "/run"};

// True when `path` is `tree` or lies below it at a "/" boundary, so "/mnt/usb2" is not inside
// "/mnt/usb". The root needs its own case because the general test would want a second "/" after
// the first.
bool IsInTree(std::string_view path, std::string_view tree) {
  if (tree == "/") return !path.empty() && path.front() == '/';
  return path.substr(0, tree.size()) == tree && (path.size() == tree.size() || path[tree.size()] == '/');
}

// "\040" and the like back to their bytes.
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs a backslash and three octal digits, and the third digit must lie inside the
    // field. A backslash without them is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      // The digits weigh 64, 8 and 1, so "\040" is 4*8 = 32, a blank, and "a\040b" becomes "a b".
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The folders from "/" down to `folder`: "/", "/a", "/a/b".
std::vector<std::string> PathChain(const std::string& folder) {
  // Empty parts from a leading, doubled or trailing "/" are skipped, so "//a/b/" gives "/", "/a",
  // "/a/b".
  std::vector<std::string> chain{"/"};
  std::string path;
  std::istringstream parts(folder);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty()) continue;
    path += "/" + part;
    chain.push_back(path);
  }
  return chain;
}

}  // namespace

std::vector<std::string> ParseMountPoints(std::string_view mountsText) {
  std::vector<std::string> points;
  std::istringstream lines{std::string(mountsText)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string device, point, type;
    // A line with fewer than three fields is skipped.
    if (!(fields >> device >> point >> type)) continue;
    point = Unescape(point);
    if (point.empty() || point.front() != '/') continue;
    if (std::find(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems), type) != std::end(kPseudoFileSystems)) continue;
    if (std::any_of(std::begin(kSystemTrees), std::end(kSystemTrees),
                    [&](std::string_view tree) { return IsInTree(point, tree); }))
      continue;
    // A point that appears twice, for example two stacked mounts, is kept once, in the place where
    // it was first seen.
    if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
  }
  // "/" sorts before every other point, and two "/" entries are not less than each other. The rest
  // follow plain byte order, so "/home" comes before "/mnt".
  std::sort(points.begin(), points.end(), [](const std::string& a, const std::string& b) {
    if (a == "/" || b == "/") return a == "/" && b != "/";
    return a < b;
  });
  return points;
}

std::vector<std::string> MountedDrives() {
  std::ifstream in("/proc/self/mounts", std::ios::binary);
  std::vector<std::string> drives;
  if (in) drives = ParseMountPoints(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  // When the table cannot be read or lists no "/", the root is put in front. This way
  // DriveOfFolder and FolderEntries always have a drive.
  if (std::find(drives.begin(), drives.end(), "/") == drives.end()) drives.insert(drives.begin(), "/");
  return drives;
}

std::string DriveOfFolder(const std::string& folder, const std::vector<std::string>& drives) {
  // The longest mount point that holds the folder wins. With the drives "/", "/mnt" and
  // "/mnt/usb", the folder "/mnt/usb/x" gives "/mnt/usb". When no drive matches, or the list is
  // empty, the result is "/".
  std::string best = "/";
  for (const std::string& drive : drives) {
    if (IsInTree(folder, drive) && drive.size() > best.size()) best = drive;
  }
  return best;
}

std::vector<TFolderEntry> FolderEntries(const std::string& folder, const std::string& drive) {
  // A drive that does not hold the folder is replaced by "/", so the chain is then listed from the
  // root.
  const std::string root = IsInTree(folder, drive) ? drive : "/";
  std::vector<TFolderEntry> entries;
  int level = 0;
  for (const std::string& path : PathChain(folder)) {
    // Entries of the chain that are shorter than the root lie above the drive and are skipped. For
    // the root "/mnt/usb" and the folder "/mnt/usb/a", "/" and "/mnt" are dropped, "/mnt/usb" is
    // level 0 and "a" is level 1.
    if (path.size() < root.size()) continue;
    // The first row kept shows its full path; each later row shows only its last name.
    const std::string name = entries.empty() ? path : std::filesystem::path(path).filename().string();
    entries.push_back({name, path, level++, true});
  }
  std::vector<std::string> inside;
  std::error_code error;
  // An error while opening or advancing the iterator ends the loop quietly, so a folder that
  // cannot be read lists only its chain. An entry whose type cannot be found counts as no folder.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (!name.empty() && name.front() != '.' && it->is_directory(ignored)) inside.push_back(name);
  }
  std::sort(inside.begin(), inside.end(),
            [](const std::string& a, const std::string& b) { return LessIgnoringCase(a, b); });
  // Subfolders share the level that follows the folder's own, because level was incremented after
  // each row of the chain.
  for (const std::string& name : inside) entries.push_back({name, JoinFolder(folder, name), level, false});
  return entries;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  // A folder that ends in "/", such as the root, gets no second one: "/" and "a" give "/a".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool IsValidFolderName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string CreateSubFolder(const std::string& folder, const std::string& name) {
  // The empty name is tested first, since IsValidFolderName refuses it and would otherwise cause
  // an error.
  if (name.empty()) return {};
  if (!IsValidFolderName(name)) throw EFolderError("Invalid folder name \"" + name + "\"");
  const std::string path = JoinFolder(folder, name);
  // The mode 0777 is narrowed by the process umask.
  if (::mkdir(path.c_str(), 0777) != 0) {
    // errno is saved at once, because the stat call below may change it.
    const int error = errno;
    struct stat info {};
    // EEXIST is accepted only when what exists is a folder. A file of that name is reported with
    // the text of ENOTDIR.
    if (error != EEXIST || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throw EFolderError("Unable to create folder " + path + ": " + std::strerror(error == EEXIST ? ENOTDIR : error));
    }
  }
  return path;
}

}  // namespace tallyra::app
