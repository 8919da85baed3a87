// The status line of the progress windows: a read-only field in bold
// fixed-pitch type that shows what the job is doing. A text wider than the
// field is elided in the middle (never cut at its start), in full as the
// tooltip.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace tallyra::reader::ui {

/// A new status field named "eStat", owned by `parent`.
QLineEdit* MakeStatusField(QWidget* parent);

/// What the field shows of its text: the text, or elided in the middle
/// when it is wider than the field.
QString ShownStatusText(const QLineEdit* field);

}  // namespace tallyra::reader::ui
