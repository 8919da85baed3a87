// The program file's own path. Files that live "beside the program" (log,
// settings, "Strings.ini") are named from it.
#pragma once

#include <string>

namespace tallyra::support {

/// Full path of the running program file (from /proc/self/exe), or the
/// path set by OverrideProgramPath.
std::string ProgramPath();

/// Makes ProgramPath return `path` from now on (an empty path restores the
/// real one). Tests use it to keep the files beside the program in a
/// temporary folder.
void OverrideProgramPath(const std::string& path);

/// `path` with its extension (from the last '.' of the file name on)
/// replaced by `extension`, which includes its dot.
std::string ChangeFileExt(const std::string& path, const std::string& extension);

}  // namespace tallyra::support
