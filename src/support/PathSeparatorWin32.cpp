/*
 * On Windows either '/' or '\' ends a folder name.
 */
#include "support/PathSeparator.h"

namespace tallyra::support {

std::size_t LastPathSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace tallyra::support
