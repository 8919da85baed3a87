// Where a read's results go, checked before the ECR is asked for anything:
// the report's folder and "Fiscal.bin" in the current folder. A report
// takes minutes to arrive at low speeds; finding a folder that cannot be
// written only afterwards would lose it.
#pragma once

#include <optional>
#include <string>

namespace tallyra::cli {

/// Why nothing can be saved in `folder` (empty: the current folder), or
/// nullopt when a file can be created there. Tried by creating and
/// removing a file, so a read-only file system counts as what it is.
std::optional<std::string> FolderProblem(const std::string& folder);

/// Why "Fiscal.bin" cannot be written in the current folder, or nullopt:
/// the folder's problem, or an existing "Fiscal.bin" that is a folder or
/// read-only.
std::optional<std::string> RawCopyProblem();

}  // namespace tallyra::cli
