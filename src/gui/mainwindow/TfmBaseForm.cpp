#include "gui/mainwindow/TfmBaseForm.h"

namespace tallyra::app::ui {

TfmBaseForm::TfmBaseForm(std::string settingsFileName, QWidget* parent)
    : QMainWindow(parent), TBaseFormCore(std::move(settingsFileName)), progress_(this) {
  ProgressPresenter = &progress_;
}

}  // namespace tallyra::app::ui
