#include "reader/TSmProgressThread.h"

#include <stdexcept>
#include <utility>

#include "support/Log.h"

namespace tallyra::reader {

TSmProgressThread::~TSmProgressThread() { CancelAndWait(); }

void TSmProgressThread::Start() {
  if (started_.exchange(true)) throw std::logic_error("TSmProgressThread started twice");
  thread_ = std::thread([this] { Execute(); });
}

void TSmProgressThread::CancelAndWait() {
  Cancel();
  WaitFor();
}

void TSmProgressThread::Execute() {
  std::optional<std::string> error;
  try {
    DoWork();
  } catch (const std::exception& e) {
    error = GetErrorText(e);
  } catch (...) {
    error = "Unknown error";
  }
  {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
  }
  finished_ = true;
  if (OnFinished && !Terminated()) {
    try {
      OnFinished(*this);
    } catch (const std::exception& e) {
      support::LogException("TSmProgressThread.Execute", e);
    } catch (...) {
    }
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void TSmProgressThread::WaitFor() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ended_ || pending_ != nullptr; });
    if (pending_ == nullptr) break;
    lock.unlock();
    CheckSynchronize();
    lock.lock();
  }
  lock.unlock();
  thread_.join();
}

bool TSmProgressThread::CheckSynchronize() {
  std::unique_lock lock(mutex_);
  SyncCall* sync = std::exchange(pending_, nullptr);
  if (sync == nullptr) return false;
  lock.unlock();
  std::exception_ptr error;
  try {
    (*sync->call)();
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  sync->error = error;
  sync->done = true;
  changed_.notify_all();
  return true;
}

void TSmProgressThread::SetWakeHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(handler);
}

void TSmProgressThread::Synchronize(const std::function<void()>& call) {
  SyncCall sync{&call, false, nullptr};
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    pending_ = &sync;
    wake = wake_;
    changed_.notify_all();
  }
  if (wake) wake();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&sync] { return sync.done; });
  if (sync.error) std::rethrow_exception(sync.error);
}

void TSmProgressThread::SetProgressText(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    progressText_ = text;
  }
  if (OnProgress) Synchronize([this, &text] { OnProgress(*this, text); });
}

std::optional<std::string> TSmProgressThread::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void TSmProgressThread::ClearError() {
  std::lock_guard lock(mutex_);
  error_.reset();
}

std::string TSmProgressThread::ProgressText() const {
  std::lock_guard lock(mutex_);
  return progressText_;
}

namespace {

// One run of a thread under a presenter: points the thread's events at the
// presenter, and on the way out waits for the thread (cancelling it first
// when the run is abandoned by an exception), takes the events away again
// and ends the presenter, so nothing refers to the presenter afterwards.
class PresenterRun final {
 public:
  PresenterRun(TSmProgressThread& thread, IProgressPresenter& presenter)
      : thread_(thread), presenter_(presenter) {
    thread.OnFinished = [&presenter](TSmProgressThread&) { presenter.PostClose(); };
    thread.OnProgress = [&presenter](TSmProgressThread&, const std::string& text) {
      presenter.ShowText(text);
    };
    thread.SetWakeHandler([&presenter] { presenter.Wake(); });
  }
  ~PresenterRun() {
    if (abandoned_) thread_.Cancel();
    thread_.WaitFor();
    thread_.OnFinished = nullptr;
    thread_.OnProgress = nullptr;
    thread_.SetWakeHandler(nullptr);
    presenter_.End();
  }
  PresenterRun(const PresenterRun&) = delete;
  PresenterRun& operator=(const PresenterRun&) = delete;

  void Closed() { abandoned_ = false; }

 private:
  TSmProgressThread& thread_;
  IProgressPresenter& presenter_;
  bool abandoned_ = true;
};

}  // namespace

void ExecuteWithProgress(TSmProgressThread& thread, const std::string& caption,
                         IProgressPresenter& presenter) {
  presenter.Begin(caption);
  {
    PresenterRun run(thread, presenter);
    thread.Start();
    presenter.RunModal(thread);
    run.Closed();
    // The loop closed without the job having finished: the user cancelled.
    // Stop the job and drop whatever it raised while stopping; the job is
    // told when an error was dropped, so that a cancel it came too late to
    // see still reaches its caller as a cancel and never as a success. A
    // job that finished just as the user cancelled keeps its result or
    // error, and so does a job that ends without an error after the cancel.
    if (!thread.Finished()) {
      thread.Cancel();
      presenter.RunWhileCancelling(thread);
      thread.WaitFor();
      if (thread.Error()) {
        thread.ClearError();
        thread.ErrorDroppedByCancel();
      }
    }
  }
  if (auto error = thread.Error()) throw std::runtime_error(*error);
}

}  // namespace tallyra::reader
