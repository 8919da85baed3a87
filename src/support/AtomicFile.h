// Whole-file writes that never leave a half-written file behind: the new
// content goes to a temporary file in the same folder, is flushed to disk,
// and is then renamed over the old file in one step. A crash at any moment
// leaves either the old file or the new one, never a mixture.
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
/// keeps its permission bits; a symbolic link is followed and its target
/// replaced.
///
/// Returns 0 on success or the errno value of the step that failed; the
/// temporary file is removed on failure and errno is set to the result.
int WriteFileAtomically(const std::string& path, const std::string& bytes,
                        bool replaceExisting = true);

/// True when something exists at `path` (file, folder or anything else).
bool PathExists(const std::string& path);

}  // namespace tallyra::support
