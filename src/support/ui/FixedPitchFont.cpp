/*
 * Both sizes start from one family choice: Courier New with a typewriter hint, kept only when the
 * font Qt actually resolves is fixed-pitch.
 */
#include "support/ui/FixedPitchFont.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace tallyra::support::ui {

namespace {
QFont FixedPitchFamily() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  // QFontInfo describes the matched font, not the one requested.
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return font;
}
}  // namespace

QFont FixedPitchFont(int pixelSize) {
  QFont font = FixedPitchFamily();
  font.setPixelSize(pixelSize);
  return font;
}

QFont FixedPitchFontPoints(int pointSize) {
  QFont font = FixedPitchFamily();
  font.setPointSize(pointSize);
  return font;
}

}  // namespace tallyra::support::ui
