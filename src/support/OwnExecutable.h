// Where the running program file lies, as the system tells it.
#pragma once

#include <string>

namespace tallyra::support {

/// Full path of the running program file with '/' between folders, or ""
/// when the system cannot tell.
std::string ReadOwnExecutable();

}  // namespace tallyra::support
