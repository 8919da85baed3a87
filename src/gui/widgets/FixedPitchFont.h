// The fixed-pitch font of report lines and status texts: "Courier New"
// where it is installed, else the first monospace font of the machine
// whose characters really are all of one width. Fontconfig does not mark
// every monospaced font as such (Noto Sans Mono has no spacing entry), so
// the choice measures advance widths instead of trusting the flag.
#pragma once

#include <QFont>
#include <QString>

namespace tallyra::support::ui {

/// Narrow, wide and Polish letters, digits and the report's signs: the
/// characters whose advances must be equal for the report's columns.
QString FixedPitchSample();

/// True when every character of FixedPitchSample advances by the same
/// width in `font` (counting the fallback fonts the text would be drawn
/// with for a character the font lacks).
bool HasEqualAdvances(const QFont& font);

/// The fixed-pitch font at `pixelSize`.
QFont FixedPitchFont(int pixelSize);
/// The same font at `pointSize` points (for printers).
QFont FixedPitchFontPoints(int pointSize);

}  // namespace tallyra::support::ui
