// What shows a progress thread's work to the user: the progress window of
// the desktop program, a progress line of the command-line program, or a
// test's recorder. ExecuteWithProgress drives it; the presenter never
// starts, cancels or waits for the thread itself.
#pragma once

#include <string>

namespace tallyra::reader {

class TSmProgressThread;

class IProgressPresenter {
 public:
  virtual ~IProgressPresenter() = default;

  /// Prepares the display with its caption (the window is created). Called
  /// in the caller's thread before the thread starts.
  virtual void Begin(const std::string& caption) = 0;
  /// Runs the modal loop in the caller's thread until PostClose has been
  /// called or the user cancelled, whichever comes first; either may have
  /// happened before the loop starts. After each Wake the loop calls
  /// `thread.CheckSynchronize()` in its own thread, which runs the
  /// worker's pending status update (and with it ShowText).
  virtual void RunModal(TSmProgressThread& thread) = 0;
  /// After the user cancelled, while the job winds down (a read drops what
  /// the ECR still sends of the cancelled report): shows the job's status
  /// texts and runs a loop until the job has finished or the user cancels
  /// a second time. Called in the caller's thread after RunModal, once the
  /// job has been asked to stop. The default returns at once, and the
  /// caller waits for the job without a loop of its own.
  virtual void RunWhileCancelling(TSmProgressThread& thread) { (void)thread; }
  /// The thread has ended and the display goes away (the window is freed).
  /// No Wake, PostClose or ShowText comes after it.
  virtual void End() = 0;

  /// From the worker thread: a status update waits to be run by
  /// CheckSynchronize. Must only post a note and return at once.
  virtual void Wake() = 0;
  /// From the worker thread: the job has finished, close the loop. Must
  /// only post a note and return at once. May come after RunModal has
  /// already returned (the user cancelled just as the job ended).
  virtual void PostClose() = 0;
  /// Shows a status text. Runs in the caller's thread, inside
  /// CheckSynchronize; may also come after RunModal has returned, while
  /// the caller waits for a cancelled thread.
  virtual void ShowText(const std::string& text) = 0;
};

}  // namespace tallyra::reader
