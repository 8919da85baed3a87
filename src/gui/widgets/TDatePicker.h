// The report dialog's date picker ("dd.MM.yyyy", up-down buttons) that
// never turns a typed date into another: a key that would make a day the
// month does not have (31.02.2026) is refused, the text stays as it was,
// and OnImpossibleDate hears of it with the refused text. Qt's own picker
// would silently show the month's last day instead.
#pragma once

#include <QDateEdit>
#include <functional>

namespace tallyra::report::ui {

class TDatePicker final : public QDateEdit {
  Q_OBJECT

 public:
  explicit TDatePicker(QWidget* parent = nullptr);

  /// Called in the GUI thread after the key was refused, once per refused
  /// text.
  std::function<void(const QString& refusedText)> OnImpossibleDate;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;

 private:
  void Report(const QString& refused) const;

  mutable QString reported_;
};

}  // namespace tallyra::report::ui
