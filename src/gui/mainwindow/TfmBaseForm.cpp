#include "gui/mainwindow/TfmBaseForm.h"

namespace tallyra::app::ui {

TfmBaseForm::TfmBaseForm(std::string settingsFileName, QWidget* parent)
    : QMainWindow(parent), TBaseFormCore(std::move(settingsFileName)), progress_(this) {
  ProgressPresenter = &progress_;
  // A second Cancel while the read waits for the ECR to finish the
  // cancelled report leaves at once.
  LeaveCancelledReport = [this] { return progress_.CancelledAgain(); };
}

}  // namespace tallyra::app::ui
