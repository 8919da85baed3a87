/*
 * TCDBurner collects paths in a list and uses the service's staging folder as its burn area.
 * StartBurn starts a TBurnThread that copies the listed files into that folder and runs the
 * service's Burn. The thread reports progress and the final result only by posting calls through
 * the dispatcher, so OnBurnProgress, BurnFinished and OnBurnDone run in the thread that drains it.
 * Each posted call holds a weak_ptr to alive_ and does nothing once the destructor has released
 * it. burning_ is set by StartBurn and cleared by BurnFinished.
 */
#include "burn/cdburner.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "burn/EBurnError.h"
#include "burn/StagingFiles.h"
#include "support/Log.h"

namespace tallyra::burn::cdburner {
namespace {

const TComponentOwner* FormOwner(const TComponentOwner* owner) {
  // A null owner, or one that is not a form, makes construction throw before any service is set
  // up.
  if (!owner || !owner->IsForm()) throw EBurnError("Error: Component must be owned by TForm");
  return owner;
}

bool IsFolder(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

// --- TBurnThread ---------------------------------------------------------

TBurnThread::TBurnThread(TCDBurner& burner, std::intptr_t ownerWindow, bool reportProgress)
    : burner_(burner), ownerWindow_(ownerWindow), reportProgress_(reportProgress), thread_([this] { Execute(); }) {}

TBurnThread::~TBurnThread() {
  if (thread_.joinable()) thread_.join();
}

// The outer try catches an exception from posting the final call itself; that is only logged,
// because there is no way left to tell the main thread.
void TBurnThread::Execute() {
  try {
    // The result stays -1 unless Burn returns S_OK; S_FALSE for an empty staging folder also ends
    // as a failure, with the service's message.
    std::int32_t result = -1;
    std::string message;
    try {
      // A file whose name is already staged is not copied again: the
      // staged one is burnt.
      int failed = 0;
      for (const std::string& path : burner_.ListedFiles()) {
        // Copy failures, including names already staged (EEXIST), are counted and logged but do
        // not stop the burn.
        if (burner_.burnArea_.empty() || CopyIntoFolder(path, burner_.burnArea_) != 0) ++failed;
      }
      if (failed > 0) support::WriteLog("TBurnThread: " + std::to_string(failed) + " file(s) not copied to the burn area");
      std::weak_ptr<int> alive = burner_.alive_;
      TCDBurner* burner = &burner_;
      TBurnWatch watch;
      watch.cancel = &burner_.cancel_;
      if (reportProgress_) {
        // Each progress line is posted to the main thread, and the callback is checked there after
        // the alive check.
        watch.onProgress = [alive, burner](const TBurnProgress& progress) {
          burner->dispatcher_.Post([alive, burner, progress] {
            if (alive.lock() && burner->OnBurnProgress) burner->OnBurnProgress(progress);
          });
        };
      }
      if (burner_.service_.Burn(ownerWindow_, watch) == S_OK) {
        result = 0;
      } else {
        message = burner_.service_.LastMessage();
      }
    } catch (const std::exception& error) {
      support::LogException("TBurnThread.Execute", error);
      message = error.what();
    }
    std::weak_ptr<int> alive = burner_.alive_;
    TCDBurner* burner = &burner_;
    // Values are captured by copy because the call runs after Execute has returned.
    burner_.dispatcher_.Post([alive, burner, result, message] {
      if (alive.lock()) burner->BurnFinished(result, message);
    });
  } catch (const std::exception& error) {
    support::LogException("TBurnThread.Execute", error);
  }
}

// --- TCDBurner -----------------------------------------------------------

TCDBurner::TCDBurner(const TComponentOwner* owner, support::IDispatcher& dispatcher,
                     TBurnServiceOptions options)
    : owner_(FormOwner(owner)), dispatcher_(dispatcher), service_(std::move(options)) {
  burnArea_ = service_.StagingFolder();
  if (!burnArea_.empty() && burnArea_.back() != '/') burnArea_ += '/';

  std::string message;
  // The three checks stop at the first failure and leave equipped_ false, with lastError_ saying
  // which check failed; only when all pass can StartBurn start a burn.
  if (service_.Open(message) != S_OK) {
    lastError_ = "No XP Compatible CDR API present: " + message;
    return;
  }
  bool hasRecorder = false;
  if (service_.HasRecordableDrive(hasRecorder) != S_OK || !hasRecorder) {
    lastError_ = "No CD Burner was found";
    return;
  }
  std::string drive;
  if (service_.GetRecorderDriveLetter(drive) != S_OK) {
    lastError_ = "CD Recording not enabled on Burn drive.";
    return;
  }
  recorderDrive_ = drive;
  equipped_ = true;
}

TCDBurner::~TCDBurner() {
  // The thread is joined first, so it can post nothing after alive_ is released; calls it already
  // posted then find alive_ gone and do nothing.
  burnThread_.reset();
  alive_.reset();
}

bool TCDBurner::AddFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
  std::lock_guard<std::mutex> guard(filesMutex_);
  files_.push_back(path);
  // Any existing path is listed, but only a regular file's size counts toward BurnSize.
  if (S_ISREG(info.st_mode)) totalSize_ += info.st_size;
  return true;
}

bool TCDBurner::AddFolder(const std::string& folder) {
  std::vector<TFolderEntry> entries;
  if (!IsFolder(folder) || !ListFolder(folder, entries)) return false;
  bool result = true;
  for (const TFolderEntry& entry : entries) {
    if (entry.isFolder) {
      AddFolder(entry.path);
    } else if (!AddFile(entry.path)) {
      result = false;
    }
  }
  return result;
}

bool TCDBurner::ClearFiles() {
  {
    std::lock_guard<std::mutex> guard(filesMutex_);
    files_.clear();
    totalSize_ = 0;
  }
  // The list is emptied before this check, so even while burning, the files added earlier are
  // dropped; only the burn area is left alone.
  if (burning_) {
    lastError_ = "Cannot delete staging files while burning!";
    return false;
  }
  const int failed = EmptyFolder(burnArea_);
  if (failed > 0) lastError_ = "Could not delete " + std::to_string(failed) + " files/folders in burn area";
  return failed == 0;
}

int TCDBurner::EmptyFolder(const std::string& folder) {
  // An empty path or a missing folder throws instead of returning a count, so nothing is ever
  // emptied relative to the current folder.
  if (folder.empty()) throw EBurnError("ASSERT FAILED:  Will not EmptyFolder without explicit path.");
  if (!IsFolder(folder)) throw EBurnError("ASSERT FAILED:  Folder not Found");
  return RemoveFolderContents(folder);
}

void TCDBurner::StartBurn() {
  if (!burning_ && equipped_) {
    // burning_ is set before the thread starts, so a second StartBurn falls through to
    // OnBurnDone(-1); it is cleared again if creating the thread throws.
    burning_ = true;
    cancel_ = false;
    // Resetting joins the previous burn's thread before a new one is made.
    burnThread_.reset();  // the last burn's thread, whose work is done
    try {
      burnThread_ = std::make_unique<TBurnThread>(*this, owner_->WindowHandle(), static_cast<bool>(OnBurnProgress));
    } catch (...) {
      burning_ = false;
      throw;
    }
    return;
  }
  // A StartBurn while burning, or without a usable recorder, reports -1 at once in the calling
  // thread.
  if (OnBurnDone) OnBurnDone(-1);
}

void TCDBurner::CancelBurn() {
  if (burning_) cancel_ = true;
}

std::int64_t TCDBurner::BurnSize() const {
  std::int64_t size = 0;
  {
    std::lock_guard<std::mutex> guard(filesMutex_);
    size = totalSize_;
  }
  // The listed sizes plus whatever is already staged in the burn area.
  return burnArea_.empty() ? size : size + FolderContentSize(burnArea_);
}

std::vector<std::string> TCDBurner::ListedFiles() const {
  std::lock_guard<std::mutex> guard(filesMutex_);
  return files_;
}

void TCDBurner::BurnFinished(std::int32_t result, const std::string& message) {
  // Runs in the dispatcher's thread; lastError_ changes only on failure, so a success keeps the
  // previous text.
  burning_ = false;
  if (result != 0) lastError_ = message;
  if (OnBurnDone) OnBurnDone(result);
}

}  // namespace tallyra::burn::cdburner
