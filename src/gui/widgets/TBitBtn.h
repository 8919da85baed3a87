// A push button with a picture. It is a push button like any other; the
// translation dump lists it once as a push button and once as a button
// with a picture.
#pragma once

#include <QPushButton>

namespace tallyra::i18n::ui {

class TBitBtn final : public QPushButton {
  Q_OBJECT

 public:
  TBitBtn(const QIcon& icon, const QString& text, QWidget* parent = nullptr)
      : QPushButton(icon, text, parent) {}
};

}  // namespace tallyra::i18n::ui
