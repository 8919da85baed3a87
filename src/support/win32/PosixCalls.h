// The handful of POSIX calls that the core's file code uses, on Win32.
// A Windows build includes this header in front of every source file, so
// that the core keeps one version of its file handling. Each call behaves
// as the core expects of it on Linux, or fails with an errno value where
// Windows has nothing like it.
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>

// Every descriptor the core opens asks not to be inherited; on Windows it
// is also opened in binary mode, as every file is on POSIX (the core
// writes its own CR LF). Folders do not open as files on Windows: such an
// open fails, which the core takes as "nothing to flush".
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1u
#endif
#ifndef S_ISLNK
// Folder links and symbolic links are followed by stat on Windows; the core
// never sees a link as such.
#define S_ISLNK(mode) 0
#endif

inline int lstat(const char* path, struct stat* info) { return stat(path, info); }
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }
inline int mkdir(const wchar_t* path, int /*mode*/) { return _wmkdir(path); }
inline std::tm* localtime_r(const std::time_t* time, std::tm* result) {
  return localtime_s(result, time) == 0 ? result : nullptr;
}

/// The full path of `path` (malloc'd, as realpath gives it); `resolved`
/// must be null.
char* realpath(const char* path, char* resolved);
/// A hard link (NTFS); fails with errno on other file systems.
int link(const char* existing, const char* created);
/// Moves a file; with RENAME_NOREPLACE it fails with EEXIST when `to`
/// exists, which Windows checks in the same step.
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
/// Flushes a descriptor's file to disk; folders cannot be opened, so a
/// folder's descriptor never reaches this.
int fsync(int fd);
/// Windows keeps no POSIX permission bits beyond read-only, which the core
/// checks before it replaces a file: nothing to copy.
int fchmod(int fd, unsigned mode);
/// Files have no POSIX owner on Windows: fails with EPERM, as it does for
/// anyone but root on Linux.
int fchown(int fd, unsigned owner, unsigned group);
#endif

#ifdef __cplusplus
/// Makes a new folder from `pattern`, whose last six characters are
/// "XXXXXX", and returns `pattern` with them filled in (null on failure).
char* mkdtemp(char* pattern);
#endif
