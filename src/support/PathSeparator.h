// Where a path splits into folder and file name. Linux separates with '/'
// only; Windows takes '\' as well.
#pragma once

#include <cstddef>
#include <string>

namespace tallyra::support {

/// Index of the last folder separator in `path`, or npos.
std::size_t LastPathSeparator(const std::string& path);

}  // namespace tallyra::support
