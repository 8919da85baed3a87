/*
 * Runs ExecuteWithProgress and TSmProgressThread with FakeJob, whose worker body is a test
 * function, under either ScriptedPresenter or LoopProgressPresenter. The worker publishes texts
 * with SetProgressText, and the presenter's RunModal loop in the caller's thread serves them
 * through CheckSynchronize, which in turn reaches ShowText. The tests check which thread shows
 * each text and that the worker waits until its text is shown. They also drive cancellation from
 * the presenter side (RequestCancel, an outer flag, or a scripted loop end), then check
 * Terminated, Finished and Error, and whether an error is raised again.
 */
#include "reader/TSmProgressThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "link/ECommError.h"
#include "reader/LoopProgressPresenter.h"

namespace tallyra::reader {
namespace {

// A job whose work is a function of the test.
class FakeJob final : public TSmProgressThread {
 public:
  explicit FakeJob(std::function<void(FakeJob&)> work) : work_(std::move(work)) {}
  // Waits for the worker here, in the derived destructor: work_ is destroyed before the base
  // destructor runs, and the worker reaches work_ through DoWork.
  ~FakeJob() override { CancelAndWait(); }

  using TSmProgressThread::SetProgressText;

 protected:
  // Hands the job itself to the test's function, so the body can publish texts and poll
  // Terminated.
  void DoWork() override { work_(*this); }

 private:
  std::function<void(FakeJob&)> work_;
};

// Publishes texts until it is asked to stop, then fails as a cancelled
// read does.
void PublishUntilCancelled(FakeJob& job) {
  // Each text waits until it is served, so the loop advances only as fast as the presenter serves
  // it; the throw that follows must not surface as an error once the job was cancelled.
  for (int i = 0; !job.Terminated(); ++i) job.SetProgressText("step " + std::to_string(i));
  throw link::ECommError("stopped");
}

// A presenter whose loop ends in a way the test chooses, recording what
// reached it.
class ScriptedPresenter final : public IProgressPresenter {
 public:
  enum class Loop {
    ServeUntilClosed,    // a window that stays until the job posts its end
    CancelOnFirstWake,   // the user cancels while a status update waits
    CancelWhenFinished,  // the user cancels after the job ended, before the close arrived
  };
  explicit ScriptedPresenter(Loop loop) : loop_(loop) {}

  void Begin(const std::string& caption) override { caption_ = caption; }
  // Every end condition is checked under mutex_ before any waiting, so a Wake or PostClose that
  // came in earlier is never missed.
  void RunModal(TSmProgressThread& thread) override {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (loop_ == Loop::CancelWhenFinished && thread.Finished()) return;
      if (loop_ == Loop::CancelOnFirstWake && wakes_ > 0) return;
      if (loop_ == Loop::ServeUntilClosed && closes_ > 0) return;
      // Serves each wake exactly once: with wakes_ 3 and served_ 1, two more rounds call
      // CheckSynchronize.
      if (wakes_ > served_ && loop_ == Loop::ServeUntilClosed) {
        ++served_;
        // Releases the lock around CheckSynchronize, so a Wake or PostClose from the worker during
        // the call does not block on mutex_.
        lock.unlock();
        thread.CheckSynchronize();
        lock.lock();
        continue;
      }
      // The 5 ms limit lets CancelWhenFinished see Finished, which nothing notifies.
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
  void End() override { ended_ = true; }
  void Wake() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    changed_.notify_all();
  }
  void PostClose() override {
    std::lock_guard lock(mutex_);
    ++closes_;
    changed_.notify_all();
  }
  void ShowText(const std::string& text) override {
    texts_.push_back(text);
    textThreads_.push_back(std::this_thread::get_id());
  }

  Loop loop_;
  std::string caption_;
  std::vector<std::string> texts_;
  std::vector<std::thread::id> textThreads_;
  int closes_ = 0;
  bool ended_ = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Both counters are guarded by mutex_, because Wake runs in the worker and RunModal in the
  // caller.
  int wakes_ = 0;
  int served_ = 0;
};

TEST(ExecuteWithProgressTest, ShowsEachTextInTheCallersThread) {
  FakeJob job([](FakeJob& self) {
    for (int i = 0; i < 3; ++i) self.SetProgressText("text " + std::to_string(i));
  });
  ScriptedPresenter presenter(ScriptedPresenter::Loop::ServeUntilClosed);
  ExecuteWithProgress(job, "Reading", presenter);

  EXPECT_EQ(presenter.caption_, "Reading");
  EXPECT_EQ(presenter.texts_, (std::vector<std::string>{"text 0", "text 1", "text 2"}));
  // ShowText records its thread, so each text must have been shown in the caller's thread.
  for (const auto id : presenter.textThreads_) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(presenter.closes_, 1);
  EXPECT_TRUE(presenter.ended_);
  EXPECT_TRUE(job.Finished());
  // ProgressText keeps the last text published.
  EXPECT_EQ(job.ProgressText(), "text 2");
  EXPECT_FALSE(job.Error());
}

TEST(ExecuteWithProgressTest, WorkerWaitsUntilEachTextHasBeenShown) {
  int shown = 0;  // written in the caller's thread only
  std::vector<int> shownWhenReturned;
  LoopProgressPresenter presenter([&](const std::string&) { ++shown; });
  FakeJob job([&](FakeJob& self) {
    for (int i = 0; i < 5; ++i) {
      self.SetProgressText("text");
      // The caller's thread is parked in the loop again by now; it last
      // wrote `shown` before releasing this thread.
      shownWhenReturned.push_back(shown);
    }
  });
  ExecuteWithProgress(job, "", presenter);
  // The entry for the fifth text is 5, so no SetProgressText call returned before its own text had
  // been shown.
  EXPECT_EQ(shownWhenReturned, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(presenter.Caption(), "");
  EXPECT_FALSE(presenter.Cancelled());
}

TEST(ExecuteWithProgressTest, RaisesTheJobsErrorTextAsAGeneralException) {
  FakeJob job([](FakeJob&) { throw link::ECommError("Unable to open port /dev/ttyS0!"); });
  LoopProgressPresenter presenter;
  try {
    ExecuteWithProgress(job, "", presenter);
    FAIL() << "no error raised";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unable to open port /dev/ttyS0!");
    // Only the text travels: the class of the job's exception is lost.
    EXPECT_EQ(typeid(e), typeid(std::runtime_error));
  }
  EXPECT_FALSE(presenter.Cancelled());
  EXPECT_TRUE(job.Finished());
}

TEST(ExecuteWithProgressTest, CancelStopsTheJobRaisesNothingAndSkipsOnFinished) {
  LoopProgressPresenter* self = nullptr;
  int texts = 0;
  LoopProgressPresenter presenter([&](const std::string&) {
    // self is set before ExecuteWithProgress starts, so the third text cancels through a non-null
    // pointer.
    if (++texts == 3) self->RequestCancel();
  });
  self = &presenter;
  FakeJob job(PublishUntilCancelled);
  EXPECT_NO_THROW(ExecuteWithProgress(job, "", presenter));
  EXPECT_TRUE(presenter.Cancelled());
  EXPECT_TRUE(job.Terminated());
  EXPECT_TRUE(job.Finished());
  // The ECommError thrown after the cancel is not kept as the job's error.
  EXPECT_FALSE(job.Error());
}

TEST(ExecuteWithProgressTest, CancelWithAStatusUpdateInFlightDoesNotBlock) {
  // The loop ends without serving the update that woke it; the wait for
  // the cancelled job has to serve it and any that follow.
  ScriptedPresenter presenter(ScriptedPresenter::Loop::CancelOnFirstWake);
  FakeJob job(PublishUntilCancelled);
  EXPECT_NO_THROW(ExecuteWithProgress(job, "", presenter));
  EXPECT_FALSE(presenter.texts_.empty());
  // No close is posted to a loop that was cancelled.
  EXPECT_EQ(presenter.closes_, 0);
  EXPECT_TRUE(presenter.ended_);
  EXPECT_FALSE(job.Error());
}

TEST(ExecuteWithProgressTest, CancelAfterTheJobFinishedLeavesItsResult) {
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case c : {Case{"success", false}, Case{"failure", true}}) {
    SCOPED_TRACE(c.name);
    ScriptedPresenter presenter(ScriptedPresenter::Loop::CancelWhenFinished);
    FakeJob job([&](FakeJob&) {
      if (c.fails) throw link::ECommError("Invalid check sum !");
    });
    std::optional<std::string> error;
    try {
      ExecuteWithProgress(job, "", presenter);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.fails ? std::optional<std::string>("Invalid check sum !") : std::nullopt);
    // A cancel that comes after the job finished does not terminate it, and a failure is still
    // raised.
    EXPECT_FALSE(job.Terminated());
  }
}

TEST(ExecuteWithProgressTest, OuterCancelFlagEndsTheLoop) {
  std::atomic<bool> cancel{false};
  // The first text sets the outer flag, and the loop reads that flag as a cancel.
  LoopProgressPresenter presenter([&](const std::string&) { cancel = true; }, &cancel);
  FakeJob job(PublishUntilCancelled);
  EXPECT_NO_THROW(ExecuteWithProgress(job, "", presenter));
  EXPECT_TRUE(presenter.Cancelled());
  EXPECT_TRUE(job.Terminated());
}

TEST(TSmProgressThreadTest, DestroyingARunningThreadStopsItAndServesItsPendingUpdate) {
  std::atomic<int> shown{0};
  std::atomic<bool> waiting{false};
  {
    FakeJob job(PublishUntilCancelled);
    job.OnProgress = [&](TSmProgressThread&, const std::string&) { ++shown; };
    // Destroyed only once a status update waits, however late the worker
    // runs.
    job.SetWakeHandler([&] { waiting = true; });
    job.Start();
    while (!waiting) std::this_thread::yield();
  }
  // The destructor's CancelAndWait must serve the waiting update, or it would never return.
  EXPECT_GE(shown.load(), 1);
}

TEST(TSmProgressThreadTest, StartsOnceOnly) {
  FakeJob job([](FakeJob&) {});
  job.Start();
  // A second Start throws std::logic_error.
  EXPECT_THROW(job.Start(), std::logic_error);
  job.WaitFor();
  EXPECT_TRUE(job.Finished());
}

TEST(TSmProgressThreadTest, OnFinishedRunsInTheWorkerUnlessCancelled) {
  struct Case {
    const char* name;
    bool cancelFirst;
    int calls;
  };
  for (const Case c : {Case{"normal end", false, 1}, Case{"cancelled", true, 0}}) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    std::thread::id where;
    FakeJob job([](FakeJob&) {});
    job.OnFinished = [&](TSmProgressThread&) {
      ++calls;
      where = std::this_thread::get_id();
    };
    // Cancelled before Start: WaitFor still returns, and OnFinished is skipped, giving 0 calls.
    if (c.cancelFirst) job.Cancel();
    job.Start();
    job.WaitFor();
    EXPECT_EQ(calls, c.calls);
    if (calls > 0) {
      // OnFinished ran in the worker, not in the test's thread.
      EXPECT_NE(where, std::this_thread::get_id());
    }
  }
}

}  // namespace
}  // namespace tallyra::reader
