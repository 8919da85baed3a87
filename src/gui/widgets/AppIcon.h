// The program's icon (the same pictures the installed desktop entry
// shows), built into the program so that a copy run from any folder has
// it.
#pragma once

#include <QIcon>

namespace tallyra::app::ui {

/// The icon in every size it was drawn at.
QIcon AppIcon();

}  // namespace tallyra::app::ui
