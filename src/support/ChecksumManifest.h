// A folder's check sum file "SHA256SUMS": one line per file, the file's
// SHA-256 in 64 lower-case hex digits, two blanks and its name relative to
// the folder, exactly as `sha256sum` writes it, so that `sha256sum -c
// SHA256SUMS` in the folder checks every file. A name with a backslash,
// line feed or carriage return is written as sha256sum writes it: the line
// starts with a backslash and those characters appear as "\\", "\n" and
// "\r".
//
// The file is updated in one read-modify-rename step under a lock file
// beside it (".SHA256SUMS.lock", TFileLock), so that several programs
// saving into one folder at once each keep their entries: the new content
// goes through WriteFileAtomically, and a reader sees the old or the new
// file, never a mixture.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyra::support {

inline constexpr const char* kManifestFileName = "SHA256SUMS";
/// The lock file that every update holds while it reads and replaces the
/// manifest.
inline constexpr const char* kManifestLockName = ".SHA256SUMS.lock";

struct TManifestEntry {
  /// The file's name relative to the manifest's folder.
  std::string Name;
  /// Its SHA-256, 64 lower-case hex digits.
  std::string Digest;
  bool operator==(const TManifestEntry&) const = default;
};

/// The entry's line as sha256sum writes it, with its line feed.
std::string ManifestLine(const TManifestEntry& entry);

/// The entry of one line (without its line end) in the forms `sha256sum
/// -c` reads: "DIGEST  NAME" or "DIGEST *NAME", a leading backslash when
/// the name is escaped; the digest is taken in lower case. nullopt for a
/// line that is no entry.
std::optional<TManifestEntry> ParseManifestLine(std::string_view line);

/// One line of a manifest's text: as it stands (without its line end) and,
/// when it is one, its entry.
struct TManifestLine {
  std::string Text;
  std::optional<TManifestEntry> Entry;
};

/// The lines of a manifest's text (a last line without a line feed counts;
/// empty lines are kept as lines without an entry).
std::vector<TManifestLine> SplitManifest(std::string_view text);

/// `folder` joined with kManifestFileName ("SHA256SUMS" for the current
/// folder, an empty `folder`).
std::string ManifestPath(const std::string& folder);

/// Reads the manifest at `path` into `text`: 0, or the errno value of the
/// read. None there (or a link there that points at no regular file: a
/// write replaces the link) leaves `text` empty and is no failure.
int ReadManifest(const std::string& path, std::string& text);

/// What an update of a manifest came to: 0, or the errno value of the
/// step that failed (kNotARegularFile when a device or FIFO holds a name)
/// with the path of the file it concerns (the lock file or the manifest).
struct TManifestUpdate {
  int Error = 0;
  std::string Path;
};

/// Records `entries` in the manifest of `folder` under its lock: an entry
/// whose name is listed already replaces that line in place, the others
/// are added at the end in their order, every other line stays as it was.
/// A missing manifest is created. On failure the manifest is as it was.
TManifestUpdate RecordInManifest(const std::string& folder, const std::vector<TManifestEntry>& entries);

}  // namespace tallyra::support
