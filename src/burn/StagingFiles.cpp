/*
 * File operations for the staging folder. CopyIntoFolder copies one regular file in under its own
 * name and never overwrites. ListFolder gives a folder's direct entries sorted by path without
 * following links. RemoveFolderContents and FolderContentSize walk the tree through ListFolder,
 * descending into real subfolders only.
 */
#include "burn/StagingFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tallyra::burn {
namespace {

namespace fs = std::filesystem;

class Fd final {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  /// Closes now and reports the outcome (0 or errno).
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes each chunk in a loop, because write may accept only part of it. Reads and writes
// interrupted by a signal are retried. Returns 0 at end of input, else the errno value.
int CopyContent(int from, int to) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

bool EntryExists(const fs::path& path) {
  std::error_code error;
  // symlink_status also counts a dangling link or any other entry type as existing.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace

std::string StagedFileName(const std::string& sourcePath) {
  std::string name = fs::path(sourcePath).filename().string();
  // A path ending in "/" has an empty filename and gives "" too, so CopyIntoFolder answers EINVAL
  // for it.
  if (name == "." || name == "..") return {};
  return name;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

int CopyIntoFolder(const std::string& sourcePath, const std::string& folder) {
  const std::string name = StagedFileName(sourcePath);
  if (name.empty() || folder.empty()) return EINVAL;

  // O_NONBLOCK keeps a named pipe from blocking the open; it is refused
  // below like anything else that is not a regular file.
  Fd source(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!source.Valid()) return errno;
  struct stat info {};
  if (::fstat(source.Get(), &info) != 0) return errno;
  // A directory, device or FIFO is refused after opening, using the opened descriptor's own type.
  if (!S_ISREG(info.st_mode)) return EINVAL;

  const std::string target = JoinPath(folder, name);
  // O_EXCL makes an already staged name fail with EEXIST, which CDBurner turns into its message.
  // O_NOFOLLOW refuses a link placed at the target. The permission bits come from the source, less
  // the umask.
  Fd copy(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 info.st_mode & 0777));
  if (!copy.Valid()) return errno;

  int error = CopyContent(source.Get(), copy.Get());
  if (error == 0) {
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(copy.Get(), times);
    // The close outcome counts, since a write error can surface only at close.
    error = copy.Close();
  }
  // A partial copy is removed so that no truncated file stays staged.
  if (error != 0) ::unlink(target.c_str());
  return error;
}

// Returns false when the folder cannot be opened or iteration fails. Entries read before the
// failure are still returned, sorted. A link to a folder is not marked as a folder.
bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) {
  entries.clear();
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    const fs::file_type type = entry->symlink_status(ignored).type();
    TFolderEntry item;
    item.path = JoinPath(folder, entry->path().filename().string());
    item.isFolder = type == fs::file_type::directory;
    item.isRegularFile = type == fs::file_type::regular;
    if (item.isRegularFile) {
      const std::uintmax_t size = entry->file_size(ignored);
      // When the size cannot be read, item.size keeps its default.
      if (!ignored) item.size = static_cast<std::int64_t>(size);
    }
    entries.push_back(std::move(item));
  }
  std::sort(entries.begin(), entries.end(),
            [](const TFolderEntry& a, const TFolderEntry& b) { return a.path < b.path; });
  return !error;
}

// Returns how many entries are left. A folder that cannot be listed counts as 1. For example, a
// subfolder holding two files that cannot be deleted adds 2, plus 1 for itself. An entry that
// vanished despite a remove error is not counted.
int RemoveFolderContents(const std::string& folder) {
  std::vector<TFolderEntry> entries;
  if (!ListFolder(folder, entries)) return 1;
  int failed = 0;
  for (const TFolderEntry& entry : entries) {
    if (entry.isFolder) failed += RemoveFolderContents(entry.path);
    std::error_code error;
    fs::remove(entry.path, error);
    if (error && EntryExists(entry.path)) ++failed;
  }
  return failed;
}

std::int64_t FolderContentSize(const std::string& folder) {
  std::vector<TFolderEntry> entries;
  // A listing failure is ignored, and only the entries read so far are summed.
  ListFolder(folder, entries);
  std::int64_t total = 0;
  for (const TFolderEntry& entry : entries) {
    total += entry.isFolder ? FolderContentSize(entry.path) : entry.size;
  }
  return total;
}

bool FolderIsEmpty(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  // An unreadable or missing folder answers false.
  return !error && entries == fs::directory_iterator();
}

}  // namespace tallyra::burn
