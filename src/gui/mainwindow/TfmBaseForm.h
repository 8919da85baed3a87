// The base of the main window: the reading side of the program (settings,
// report stream, read hook, cancelled flag, decoding) from TBaseFormCore,
// with the read hook's progress shown in the progress window.
#pragma once

#include <QMainWindow>
#include <string>

#include "app/TBaseFormCore.h"
#include "gui/progress/TSmallProgressForm.h"

namespace tallyra::app::ui {

class TfmBaseForm : public QMainWindow, public TBaseFormCore {
  Q_OBJECT

 public:
  /// `settingsFileName` empty: the settings file beside the program.
  explicit TfmBaseForm(std::string settingsFileName = {}, QWidget* parent = nullptr);

 private:
  /// Shows the read hook's progress (ProgressPresenter points at it).
  reader::ui::TSmallProgressPresenter progress_;
};

}  // namespace tallyra::app::ui
