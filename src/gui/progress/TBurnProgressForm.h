// The window shown while a report is burnt: what xorriso is doing, how
// far the writing is, and Cancel. Cancel (the button, the close box or
// Escape) only asks the burn to stop: the window stays, saying so, until
// the burn has really ended (xorriso releases the drive first) and the
// main window calls Finish. Texts from "Strings.ini", section
// "fmBurnProgress"; the title is the application title unless the file
// gives a "Caption".
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "burn/TCDBurnService.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tallyra::burn::ui {

class TBurnProgressForm final : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kSection = "fmBurnProgress";

  explicit TBurnProgressForm(QWidget* parent = nullptr);

  /// Called once, when the user first asks to stop.
  std::function<void()> OnCancel;

  /// Shows a progress line of the running burn.
  void ShowProgress(const TBurnProgress& progress);
  /// The burn has ended: the window closes.
  void Finish();
  /// True once the user has asked to stop.
  bool CancelRequested() const { return cancelRequested_; }

  QLabel* Label1 = nullptr;
  QLineEdit* eStat = nullptr;
  QProgressBar* pbProgress = nullptr;
  QPushButton* btnCancel = nullptr;

  /// "Starting the burn", "Stopping the burn...", and "Writing" for
  /// xorriso's writing step (keys BURN_STARTING, BURN_STOPPING,
  /// BURN_WRITING).
  QString StartingText;
  QString StoppingText;
  QString WritingText;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void RequestCancel();

  bool cancelRequested_ = false;
  bool finished_ = false;
};

}  // namespace tallyra::burn::ui
