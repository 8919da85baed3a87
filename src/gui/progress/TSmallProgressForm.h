// The small modal progress window of a progress thread, and the presenter
// that runs a thread under it (ExecuteWithProgress). The window shows the
// thread's status texts; Cancel, the close box and Escape cancel the job;
// it closes itself when the job ends (message 1025, a posted event). Its
// texts come from "Strings.ini", section "SmallProgressForm"; its title is
// the caption that ExecuteWithProgress is given (for a read the main
// window takes it from the same section's "Caption").
#pragma once

#include <QDialog>
#include <QEvent>
#include <atomic>
#include <memory>

#include "reader/ProgressPresenter.h"
#include "reader/TSmProgressThread.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tallyra::reader::ui {

class TSmallProgressForm final : public QDialog {
  Q_OBJECT

 public:
  /// Message 1025: the job has finished, close the window.
  static constexpr QEvent::Type kCloseMessage = static_cast<QEvent::Type>(QEvent::User + 1);
  /// A status update of the thread waits to be run here.
  static constexpr QEvent::Type kSynchronizeMessage = static_cast<QEvent::Type>(QEvent::User + 2);
  /// Section of "Strings.ini" with the window's texts.
  static constexpr const char* kSection = "SmallProgressForm";

  /// Centred on `parent` (the main window) when there is one.
  explicit TSmallProgressForm(QWidget* parent = nullptr);

  /// The job whose status updates this window runs; not owned.
  TSmProgressThread* Thread = nullptr;
  /// True: shown without a thread, the window stays until its owner
  /// closes it (a job that reports back by other means).
  bool StaysWithoutThread = false;

  QLabel* Label1;
  QLineEdit* eStat;
  QWidget* Panel1;
  QPushButton* btnCancel;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool closeRequested_ = false;
};

/// Shows a progress thread's work in a TSmallProgressForm. Begin creates
/// the window with the caption, RunModal shows it modally until the job
/// ends or the user cancels, End frees it.
class TSmallProgressPresenter final : public IProgressPresenter {
 public:
  /// `owner`: the window the progress window is centred on (may be null).
  explicit TSmallProgressPresenter(QWidget* owner = nullptr);
  ~TSmallProgressPresenter() override;

  /// The window of the current run (between Begin and End), else null.
  TSmallProgressForm* Form() const { return form_.get(); }

  /// True when the user cancelled a second time while the job wound down
  /// (RunWhileCancelling); cleared by Begin. Safe from any thread: a read's
  /// wait for the ECR to finish a cancelled report asks it.
  bool CancelledAgain() const { return cancelledAgain_; }

  void Begin(const std::string& caption) override;
  void RunModal(TSmProgressThread& thread) override;
  /// Shows the window again with the job's texts until the job has
  /// finished; Cancel, the close box or Escape then leave at once.
  void RunWhileCancelling(TSmProgressThread& thread) override;
  void End() override;
  void Wake() override;
  void PostClose() override;
  void ShowText(const std::string& text) override;

 private:
  QWidget* owner_;
  std::unique_ptr<TSmallProgressForm> form_;
  std::atomic<bool> cancelledAgain_{false};
};

}  // namespace tallyra::reader::ui
