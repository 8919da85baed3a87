/*
 * Implements the component's two calls on top of an SBBurn. FileForWrite copies one regular file
 * into the staging folder, and Burn writes that folder to disc and then empties it. Both clear
 * LastMessage first and turn any exception into -1 with its text.
 */
#include "burn/CDBurner.h"

#include <sys/stat.h>

#include <cstring>
#include <exception>
#include <utility>

#include "burn/StagingFiles.h"

namespace tallyra::burn::CDBurn {

CDBurner::CDBurner(TBurnServiceOptions options)
    : burner_(std::move(options)), stagingFolder_(burner_.StagingFolder()) {}

std::int32_t CDBurner::Burn(std::int32_t windowHandle) {
  lastMessage_.clear();
  try {
    const bool written = burner_.Burn(windowHandle) == S_OK;
    if (!written) lastMessage_ = burner_.LastMessage();
    const int left = RemoveFolderContents(stagingFolder_);
    // A failed write keeps the burner's own reason. The deletion count becomes the message only
    // after a good write: for example, left = 2 gives "Could not delete 2 files/folders in
    // <folder>".
    if (left > 0 && written) {
      lastMessage_ = "Could not delete " + std::to_string(left) + " files/folders in " + stagingFolder_;
    }
    return written && left == 0 ? 0 : -1;
  } catch (const std::exception& error) {
    lastMessage_ = error.what();
    return -1;
  }
}

std::int32_t CDBurner::FileForWrite(const std::string& path) {
  lastMessage_.clear();
  try {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    const int error = CopyIntoFolder(path, stagingFolder_);
    if (error == 0) return 0;
    lastMessage_ = error == EEXIST
                       ? "A file named " + StagedFileName(path) + " is already waiting in " + stagingFolder_
                       : "Cannot copy " + path + " to " + stagingFolder_ + ": " + std::strerror(error);
    return -1;
  } catch (const std::exception& error) {
    lastMessage_ = error.what();
    return -1;
  }
}

}  // namespace tallyra::burn::CDBurn
