#include "gui/progress/StatusField.h"

#include <QLineEdit>
#include <QPainter>

#include "gui/widgets/FixedPitchFont.h"

namespace tallyra::reader::ui {

namespace {

// A text wider than the field is shown elided in the middle, so that both
// its start (what is done) and its end (a count, a speed) stay in view;
// the whole text is the tooltip.
class TStatusField final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QRect area = contentsRect().adjusted(2, 0, -2, 0);
    if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
      QLineEdit::paintEvent(event);
      return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
  }
};

}  // namespace

QString ShownStatusText(const QLineEdit* field) {
  const int width = field->contentsRect().width() - 4;
  return field->fontMetrics().elidedText(field->text(), Qt::ElideMiddle, width);
}

QLineEdit* MakeStatusField(QWidget* parent) {
  auto* field = new TStatusField(parent);  // owned by parent
  QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) { field->setToolTip(text); });
  field->setObjectName(QStringLiteral("eStat"));
  field->setReadOnly(true);
  field->setFrame(false);
  field->setFocusPolicy(Qt::NoFocus);
  QFont fixed = support::ui::FixedPitchFont(13);
  fixed.setBold(true);
  field->setFont(fixed);
  return field;
}

}  // namespace tallyra::reader::ui
