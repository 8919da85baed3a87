#include "gui/widgets/FixedPitchFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <QtGlobal>

namespace tallyra::support::ui {

namespace {

/// The families tried in order after "Courier New"; the first one with
/// equal advances wins. The system's own fixed font comes first.
QStringList FallbackFamilies() {
  return {QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), QStringLiteral("DejaVu Sans Mono"),
          QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("Noto Mono"),
          QStringLiteral("monospace")};
}

QFont Family(const QString& family) {
  QFont font(family);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

/// The first candidate with equal advances at the size `sized` gives it.
QFont Choose(void (*sized)(QFont&, int), int size) {
  QFont font = Family(QStringLiteral("Courier New"));
  sized(font, size);
  if (HasEqualAdvances(font)) return font;
  for (const QString& family : FallbackFamilies()) {
    QFont candidate = Family(family);
    sized(candidate, size);
    if (HasEqualAdvances(candidate)) return candidate;
  }
  return font;  // nothing better on this machine
}

}  // namespace

QString FixedPitchSample() {
  return QStringLiteral("iIl1.,:;|' WMm@#0_-= \u0105\u0119\u0142\u0144\u00f3\u015b\u017a\u017c"
                        "\u0104\u0118\u0141\u0143\u00d3\u015a\u0179\u017b");
}

bool HasEqualAdvances(const QFont& font) {
  // Advances are fractions of a pixel (7.8 for a 13-pixel font): compared
  // unrounded, with room for the arithmetic only.
  constexpr qreal kSlack = 0.01;
  const QFontMetricsF metrics(font);
  const QString sample = FixedPitchSample();
  const qreal width = metrics.horizontalAdvance(sample.left(1));
  if (width <= 0) return false;
  for (qsizetype i = 1; i < sample.size(); ++i) {
    if (qAbs(metrics.horizontalAdvance(sample.mid(i, 1)) - width) > kSlack) return false;
  }
  // Whole runs too: no kerning or ligature may move a column.
  return qAbs(metrics.horizontalAdvance(sample) - width * static_cast<qreal>(sample.size())) <=
         kSlack * static_cast<qreal>(sample.size());
}

QFont FixedPitchFont(int pixelSize) {
  return Choose([](QFont& font, int size) { font.setPixelSize(size); }, pixelSize);
}

QFont FixedPitchFontPoints(int pointSize) {
  return Choose([](QFont& font, int size) { font.setPointSize(size); }, pointSize);
}

}  // namespace tallyra::support::ui
