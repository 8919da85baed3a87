/*
 * A line edit whose text belongs to edit_: each typed key, paste, cut, deletion and input-method
 * commit becomes a call on edit_ with the current selection, and Show then copies edit_'s display
 * text and cursor into the widget. Keys that only move, select or copy go to QLineEdit, which
 * leaves the text alone; keys this edit does not handle are ignored and reach the dialog. Context
 * menu, drops, drags and middle-click paste are switched off, so none of QLineEdit's own ways of
 * inserting text is open.
 */
#include "gui/widgets/TMonthMaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tallyra::report::ui {

TMonthMaskEdit::TMonthMaskEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(static_cast<int>(TMonthEditText::kLength));
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
  setDragEnabled(false);
  // Wide enough for the seven characters in any font.
  setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.0000")) + 16);
  Show();
  setCursorPosition(0);
}

// A selection is a start and a length; without one, the cursor with length zero, so edit_ always
// gets a position.
TTextSelection TMonthMaskEdit::Selection() const {
  if (hasSelectedText()) {
    return {static_cast<std::size_t>(selectionStart()), static_cast<std::size_t>(selectedText().size())};
  }
  return {static_cast<std::size_t>(cursorPosition()), 0};
}

void TMonthMaskEdit::Show() {
  setText(QString::fromStdString(edit_.DisplayText()));
  setCursorPosition(static_cast<int>(edit_.Cursor()));
}

void TMonthMaskEdit::SetMonthText(const std::string& text) {
  // The range {0, kLength} covers all seven positions, so the new text replaces the whole content.
  edit_.Paste(text, {0, TMonthEditText::kLength});
  Show();
  // Show leaves the cursor where edit_ put it; here it then goes to the start.
  setCursorPosition(0);
}

void TMonthMaskEdit::TypeText(const QString& text) {
  // An empty clipboard or commit changes nothing and skips Show.
  if (text.isEmpty()) return;
  edit_.Paste(text.toStdString(), Selection());
  Show();
}

void TMonthMaskEdit::keyPressEvent(QKeyEvent* event) {
  // Moving, selecting and copying leave the text alone: the line edit's.
  const bool keepsText = event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll) ||
                         event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                         event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
  if (keepsText) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    TypeText(QApplication::clipboard()->text());
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    if (!hasSelectedText()) return;
    // The selection goes to the clipboard before edit_ deletes it and Show replaces the widget's
    // text.
    copy();
    edit_.Delete(Selection());
    Show();
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    edit_.Backspace(Selection());
    Show();
    return;
  }
  if (event->key() == Qt::Key_Delete) {
    edit_.Delete(Selection());
    Show();
    return;
  }
  const QString typed = event->text();
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (printable) {
    const QChar c = typed.at(0);
    // Only ASCII reaches edit_, since the cast to char would cut a wider code; Show runs only when
    // edit_ accepts the key.
    if (c.unicode() < 0x80 && edit_.Type(static_cast<char>(c.unicode()), Selection())) Show();
    return;  // an accepted key is shown, any other dropped
  }
  // Any other key (Enter, Escape, Tab, undo and the word deletions) is not
  // the edit's: the dialog may use it.
  event->ignore();
}

void TMonthMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
  // A committed input-method text takes the paste path; the event is accepted whether or not edit_
  // took it.
  TypeText(event->commitString());
  event->accept();
}

void TMonthMaskEdit::mousePressEvent(QMouseEvent* event) {
  // Press and release are both swallowed, so the primary-selection paste never reaches QLineEdit.
  if (event->button() == Qt::MiddleButton) {  // pastes the selection elsewhere
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void TMonthMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

}  // namespace tallyra::report::ui
