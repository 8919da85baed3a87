// Whole-file writes that never leave a half-written file behind: the new
// content goes to a temporary file in the same folder, is flushed to disk,
// and is then renamed over the old file in one step. A crash at any moment
// leaves either the old file or the new one, never a mixture. The write
// never goes anywhere but the name it was given: a symbolic link at the
// name is replaced as a link (its target is never opened), and a device,
// FIFO, socket or folder at the name is refused.
#pragma once

#include <string>

namespace tallyra::support {

/// Writes `bytes` as the whole content of `path`.
///
/// When `replaceExisting` is false and `path` already exists, nothing is
/// written and EEXIST is returned (the check and the final rename are one
/// step, so a file that appears meanwhile is not overwritten either).
/// An existing file without any write permission bit counts as read-only
/// and is refused with EACCES, as a read-only file is refused on Windows
/// (also for root, who could otherwise write anything). A replaced file
/// keeps its permission bits. A symbolic link at `path` (dangling or not)
/// counts as an existing name: it is replaced by the new file, and the
/// file it points to is left as it is. A folder at `path` is refused with
/// EISDIR, a device node, FIFO or socket with kNotARegularFile; nothing is
/// written then.
///
/// Returns 0 on success or the errno value of the step that failed; the
/// temporary file is removed on failure and errno is set to the result.
/// The result of a write refused because a device node, FIFO or socket
/// holds the name (outside the range of errno values; errno is EINVAL).
inline constexpr int kNotARegularFile = 0x10001;

/// The system's text for a result of WriteFileAtomically (strerror), and
/// for kNotARegularFile a text that says what holds the name.
std::string WriteErrorText(int error);

int WriteFileAtomically(const std::string& path, const std::string& bytes,
                        bool replaceExisting = true);

/// True when something exists at `path` (file, folder or anything else).
bool PathExists(const std::string& path);

}  // namespace tallyra::support
