// A worker thread that does one job (DoWork), publishes status texts that
// the caller's thread shows, can be cancelled, and keeps the message of the
// error that ended the job so that the caller can raise it again. Run it
// with ExecuteWithProgress under a progress presenter.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "reader/ProgressPresenter.h"

namespace tallyra::reader {

class TSmProgressThread {
 public:
  /// Called in the worker thread after DoWork has ended, unless the thread
  /// was asked to stop.
  using FinishedEvent = std::function<void(TSmProgressThread& sender)>;
  /// Shows a status text; always run in the thread that serves
  /// CheckSynchronize (the caller's thread).
  using ProgressEvent = std::function<void(TSmProgressThread& sender, const std::string& text)>;

  /// Created suspended: nothing runs until Start.
  TSmProgressThread() = default;
  /// Cancels a running job and waits for it (serving its status updates).
  virtual ~TSmProgressThread();
  TSmProgressThread(const TSmProgressThread&) = delete;
  TSmProgressThread& operator=(const TSmProgressThread&) = delete;

  FinishedEvent OnFinished;
  ProgressEvent OnProgress;

  /// Starts the worker thread; a thread starts once only (std::logic_error
  /// on a second call).
  void Start();
  /// Asks the job to stop; DoWork looks at Terminated().
  virtual void Cancel() { terminated_ = true; }
  /// Waits until the worker thread has ended. While waiting, runs the
  /// worker's pending status updates in the calling thread, so a status
  /// update in flight never blocks the wait. Call it from the thread that
  /// serves the status updates, never from the worker.
  void WaitFor();
  /// Runs the worker's pending status update, if any, in the calling
  /// thread and releases the worker. True when one was run.
  bool CheckSynchronize();
  /// Called (from the worker) whenever a status update starts to wait;
  /// ExecuteWithProgress points it at the presenter's Wake.
  void SetWakeHandler(std::function<void()> handler);

  bool Started() const { return started_; }
  bool Terminated() const { return terminated_; }
  /// True once DoWork has ended, in whatever way.
  bool Finished() const { return finished_; }
  /// The message of the error that ended DoWork, if any.
  std::optional<std::string> Error() const;
  /// Drops the error (a cancelled job raises nothing).
  void ClearError();
  /// Called by ExecuteWithProgress, in the caller's thread after the
  /// thread has ended, when a cancel dropped the error the job ended with:
  /// the job had gone past the point where it looks for the cancel. A job
  /// whose callers must learn of every cancel says so here.
  virtual void ErrorDroppedByCancel() {}
  /// The last status text published.
  std::string ProgressText() const;

 protected:
  /// The job. Runs once, in the worker thread.
  virtual void DoWork() = 0;
  /// The text kept for an exception that ended DoWork.
  virtual std::string GetErrorText(const std::exception& error) const { return error.what(); }
  /// Stores the text and, when OnProgress is set, runs it in the caller's
  /// thread; returns only when it has run there.
  void SetProgressText(const std::string& text);
  /// Runs `call` in the thread that serves CheckSynchronize and waits for
  /// it; an exception of `call` is raised again here.
  void Synchronize(const std::function<void()>& call);
  /// Cancel and WaitFor. A subclass whose DoWork uses its own members calls
  /// this first thing in its destructor, before those members go away.
  void CancelAndWait();

 private:
  struct SyncCall {
    const std::function<void()>* call;
    bool done = false;
    std::exception_ptr error;
  };

  void Execute();

  std::atomic<bool> started_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;              // the worker's body has returned
  SyncCall* pending_ = nullptr;     // the worker's status update waiting to run
  std::function<void()> wake_;
  std::optional<std::string> error_;
  std::string progressText_;
};

/// Runs `thread` (created suspended and fully configured) under
/// `presenter` with `caption`: starts it, runs the presenter's modal loop
/// until the job has finished or the user cancelled, waits for the thread
/// to end, and then raises the job's error, if any, in the calling thread
/// as a std::runtime_error carrying its message text. A cancelled job
/// raises nothing. The caller keeps ownership of the thread.
void ExecuteWithProgress(TSmProgressThread& thread, const std::string& caption,
                         IProgressPresenter& presenter);

}  // namespace tallyra::reader
