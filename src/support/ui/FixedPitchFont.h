// The fixed-pitch font of report lines and status texts: "Courier New"
// where it is installed, else the system's monospace font.
#pragma once

#include <QFont>

namespace tallyra::support::ui {

/// "Courier New" at `pixelSize`, or the system's fixed-pitch font at that
/// size when "Courier New" is missing or not fixed-pitch.
QFont FixedPitchFont(int pixelSize);
/// The same font at `pointSize` points (for printers).
QFont FixedPitchFontPoints(int pointSize);

}  // namespace tallyra::support::ui
