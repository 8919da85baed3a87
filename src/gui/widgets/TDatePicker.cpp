#include "gui/widgets/TDatePicker.h"

#include <QDate>
#include <QRegularExpression>
#include <QTimer>

namespace tallyra::report::ui {

namespace {

constexpr const char* kFormat = "dd.MM.yyyy";

// A text of the picker's form in full whose day the month does not have.
bool IsImpossibleDate(const QString& text) {
  static const QRegularExpression complete(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$"));
  return complete.match(text).hasMatch() && !QDate::fromString(text, QString::fromLatin1(kFormat)).isValid();
}

}  // namespace

TDatePicker::TDatePicker(QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat(QString::fromLatin1(kFormat));
  setCalendarPopup(false);  // up-down buttons
}

QValidator::State TDatePicker::validate(QString& input, int& pos) const {
  // Qt's check moves an impossible day to the month's last one; the typed
  // text is judged before it can.
  if (IsImpossibleDate(input)) {
    Report(input);
    return QValidator::Invalid;
  }
  return QDateEdit::validate(input, pos);
}

void TDatePicker::Report(const QString& refused) const {
  // Qt asks several times about the same key; the user hears once.
  if (refused == reported_) return;
  reported_ = refused;
  auto* self = const_cast<TDatePicker*>(this);
  // Never a message box from inside the validation: after the key is done.
  QTimer::singleShot(0, self, [self, refused] {
    self->reported_.clear();
    if (self->OnImpossibleDate) self->OnImpossibleDate(refused);
  });
}

}  // namespace tallyra::report::ui
