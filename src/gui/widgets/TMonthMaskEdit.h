// The masked edit of the report dialog's month, "##.####": every key goes
// through report::TMonthEditText, which keeps the seven characters; the
// edit shows them with "_" in the empty positions. Cursor moves, selection
// and copying are the line edit's own.
#pragma once

#include <QLineEdit>
#include <string>

#include "report/MonthEditText.h"

namespace tallyra::report::ui {

class TMonthMaskEdit final : public QLineEdit {
  Q_OBJECT

 public:
  explicit TMonthMaskEdit(QWidget* parent = nullptr);

  /// "MM.YYYY" with blanks in the empty positions ("  .    " when empty).
  const std::string& MonthText() const { return edit_.Text(); }
  /// Puts `text` ("MM.YYYY", blanks for empty positions) into the edit as
  /// if typed over the whole of it; the cursor goes to the start.
  void SetMonthText(const std::string& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TTextSelection Selection() const;
  void TypeText(const QString& text);
  void Show();

  TMonthEditText edit_;
};

}  // namespace tallyra::report::ui
