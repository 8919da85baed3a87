// A flat tool bar button with its picture above its caption. A caption too
// wide for the button is broken into two lines between words instead of
// being cut, so the tool bar keeps its fixed places in any language.
#pragma once

#include <QToolButton>

namespace tallyra::app::ui {

class TSpeedButton final : public QToolButton {
  Q_OBJECT

 public:
  using QToolButton::QToolButton;

  /// The caption as shown: `text` with a line break at the blank that
  /// best halves it when it does not fit `width` pixels in one line.
  static QString ShownCaption(const QString& text, const QFontMetrics& metrics, int width);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tallyra::app::ui
