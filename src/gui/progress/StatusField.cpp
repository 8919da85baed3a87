#include "gui/progress/StatusField.h"

#include <QLineEdit>

#include "gui/widgets/FixedPitchFont.h"

namespace tallyra::reader::ui {

QLineEdit* MakeStatusField(QWidget* parent) {
  auto* field = new QLineEdit(parent);  // owned by parent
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
