// The shell burner: a non-visual component owned by a form that collects
// a list of files, copies them into the burning area in a background
// thread (TBurnThread) and has the burning service write them to the
// disc. Its progress (OnBurnProgress) and outcome (OnBurnDone) arrive in
// the main thread; CancelBurn stops a running burn.
//
// Not to be confused with CDBurn_TLB::TCDBurner, the wrapper of the
// burning component (same name, other unit).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "burn/TCDBurnService.h"
#include "burn/TComponentOwner.h"
#include "support/Dispatcher.h"

namespace tallyra::burn::cdburner {

/// OnBurnDone: 0 when the burn was done, -1 when it could not start or
/// the writing failed (LastError then says why).
using TBurnDoneEvent = std::function<void(std::int32_t iResult)>;
/// OnBurnProgress: how far a running burn is, as xorriso tells it.
using TBurnProgressEvent = std::function<void(const TBurnProgress& progress)>;

class TCDBurner;

/// One burn: copies the file list into the burning area without replacing
/// anything, burns, and hands the last step to the main thread. Owned by
/// its burner, which waits for it when it goes.
class TBurnThread final {
 public:
  /// `reportProgress`: hand xorriso's progress to OnBurnProgress.
  TBurnThread(TCDBurner& burner, std::intptr_t ownerWindow, bool reportProgress);
  ~TBurnThread();
  TBurnThread(const TBurnThread&) = delete;
  TBurnThread& operator=(const TBurnThread&) = delete;

 private:
  void Execute();

  TCDBurner& burner_;
  std::intptr_t ownerWindow_;
  bool reportProgress_;
  std::thread thread_;
};

class TCDBurner final {
 public:
  /// Create: `owner` must be a form, else EBurnError "Error: Component
  /// must be owned by TForm". Problems of the burning service leave the
  /// component not equipped, with LastError saying why. `dispatcher` runs
  /// the burn's final step and must outlive the component.
  TCDBurner(const TComponentOwner* owner, support::IDispatcher& dispatcher,
            TBurnServiceOptions options = {});
  /// Destroy: waits for a running burn; a final step still queued is
  /// then dropped.
  ~TCDBurner();
  TCDBurner(const TCDBurner&) = delete;
  TCDBurner& operator=(const TCDBurner&) = delete;

  /// Lists `path` when something exists there and adds its size.
  bool AddFile(const std::string& path);
  /// Lists every file of `folder` and its subfolders; false when the
  /// folder is missing or a file of its own (not of a subfolder) failed.
  bool AddFolder(const std::string& folder);
  /// Empties the list, and the burning area unless a burn runs.
  bool ClearFiles();
  /// Deletes everything inside `folder`; the number of entries that could
  /// not be deleted. EBurnError for an empty path or a missing folder.
  int EmptyFolder(const std::string& folder);
  /// Starts a burn thread, or reports -1 through OnBurnDone at once (in
  /// the caller's thread) while a burn runs or when not equipped.
  void StartBurn();
  /// Asks the running burn, if any, to stop. Its OnBurnDone still comes:
  /// -1 with LastError "Burning was cancelled", or 0 when the writing had
  /// already been finished.
  void CancelBurn();

  /// The volume name the next burn gives the disc (DiscVolumeName).
  void SetVolumeName(std::string name) { service_.SetVolumeName(std::move(name)); }

  bool IsBurning() const { return burning_; }
  bool Equipped() const { return equipped_; }
  const std::string& LastError() const { return lastError_; }
  /// The recorder's device when equipped, else empty.
  std::string BurnerDrive() const { return equipped_ ? recorderDrive_ : std::string(); }
  /// The burning area, ending with "/"; empty when there is none.
  const std::string& BurnArea() const { return burnArea_; }
  /// The listed files' sizes plus everything already in the burning area.
  std::int64_t BurnSize() const;

  TBurnDoneEvent OnBurnDone;
  TBurnProgressEvent OnBurnProgress;

 private:
  friend class TBurnThread;

  std::vector<std::string> ListedFiles() const;
  void BurnFinished(std::int32_t result, const std::string& message);

  const TComponentOwner* owner_;
  support::IDispatcher& dispatcher_;
  TCDBurnService service_;
  std::string lastError_;
  std::string recorderDrive_;
  std::string burnArea_;
  bool equipped_ = false;
  std::atomic<bool> burning_{false};
  std::atomic<bool> cancel_{false};  // the running burn is to stop
  mutable std::mutex filesMutex_;  // the list is read by the burn thread
  std::vector<std::string> files_;
  std::int64_t totalSize_ = 0;
  std::unique_ptr<TBurnThread> burnThread_;
  /// Alive while the component is; a queued final step checks it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tallyra::burn::cdburner
