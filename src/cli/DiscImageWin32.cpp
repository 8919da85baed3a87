#include "cli/DiscImage.h"

namespace tallyra::cli {

// Disc images are read through xorriso, which this program drives on Linux
// only: on Windows an image is checked as a single file.
bool IsDiscImage(const std::string& /*path*/) { return false; }

struct TDiscImageFiles::TFolder {};

TDiscImageFiles::TDiscImageFiles(const std::string& /*image*/)
    : problem_("disc images are read on Linux only (through xorriso)") {}

TDiscImageFiles::~TDiscImageFiles() = default;

}  // namespace tallyra::cli
