/*
 * Paints the button with its caption on two lines, split at the blank nearest its middle, when the
 * caption is wider than the button less the style's margin; paintEvent passes the style option's
 * text and font to ShownCaption.
 */
#include "gui/mainwindow/TSpeedButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <cstdlib>

namespace tallyra::app::ui {

namespace {
// Room the style keeps around a caption inside the button.
constexpr int kCaptionMargin = 8;
}  // namespace

QString TSpeedButton::ShownCaption(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width || !text.contains(QLatin1Char(' '))) return text;
  int best = -1;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char(' ')) continue;
    // Worked example: "Save the report" has size 15 and middle 7, and its blanks at 4 and 8 lie 3
    // and 1 away, so 8 wins. On a tie the earlier blank stays.
    if (best < 0 || std::abs(i - text.size() / 2) < std::abs(best - text.size() / 2)) best = i;
  }
  QString shown = text;
  shown[best] = QLatin1Char('\n');
  return shown;
}

void TSpeedButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.text = ShownCaption(option.text, option.fontMetrics, width() - kCaptionMargin);
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace tallyra::app::ui
