// The status line of the progress windows: a read-only field in bold
// fixed-pitch type that shows what the job is doing.
#pragma once

class QLineEdit;
class QWidget;

namespace tallyra::reader::ui {

/// A new status field named "eStat", owned by `parent`.
QLineEdit* MakeStatusField(QWidget* parent);

}  // namespace tallyra::reader::ui
