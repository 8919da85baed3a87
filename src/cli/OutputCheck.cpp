/*
 * Checks, before a read starts, that the report folder and the raw copy "Fiscal.bin" in the
 * current folder can be written. Each check returns a message ready for the user, or nullopt.
 */
#include "cli/OutputCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "reader/TReadBytesPL.h"

namespace tallyra::cli {

namespace {

std::string Shown(const std::string& folder) {
  std::error_code ignored;
  // Messages name the real current folder rather than an empty string.
  return folder.empty() ? std::filesystem::current_path(ignored).string() : folder;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::optional<std::string> FolderProblem(const std::string& folder) {
  const std::string where = folder.empty() ? std::string(".") : folder;
  struct stat info {};
  if (::stat(where.c_str(), &info) != 0) {
    return "Cannot save in the folder " + Quoted(Shown(folder)) + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "Cannot save in " + Quoted(Shown(folder)) + ": it is not a folder";
  // where is never empty, because an empty folder became "." above. The test on back() avoids a
  // doubled slash.
  std::string probe = where + (where.back() == '/' ? "" : "/") + ".~tallyra-check-XXXXXX";
  // mkstemp rewrites the XXXXXX in place, so it needs a writable buffer ending in NUL.
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  // Only a file that can actually be created proves the folder writable; permission bits alone
  // would miss a read-only mount.
  if (fd < 0) return "Cannot save in the folder " + Quoted(Shown(folder)) + ": " + std::strerror(errno);
  ::close(fd);
  ::unlink(name.data());
  return std::nullopt;
}

std::optional<std::string> RawCopyProblem() {
  if (auto problem = FolderProblem(std::string())) return problem;
  const char* name = reader::TReadBytesPL::kFiscalFileName;
  struct stat info {};
  // When lstat fails, no entry by that name is there yet, and the read will create the file.
  if (::lstat(name, &info) != 0) return std::nullopt;  // created by the read
  const std::string shown = Quoted((std::filesystem::current_path() / name).string());
  // A link is replaced by the new file, never written through.
  if (S_ISLNK(info.st_mode)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return "Cannot write " + shown + ": it is a folder";
  if (!S_ISREG(info.st_mode)) return "Cannot write " + shown + ": it is a device, FIFO or socket, not a file";
  // A file without any write permission is read-only, also for root.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name, W_OK) != 0) {
    return "Cannot write " + shown + ": it is read-only";
  }
  return std::nullopt;
}

}  // namespace tallyra::cli
