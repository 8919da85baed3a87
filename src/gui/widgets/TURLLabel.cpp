/*
 * A link label whose opener is one function shared by every TURLLabel, and whose hover swaps in
 * OverFont while keeping the original font.
 */
#include "gui/widgets/TURLLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace tallyra::i18n::ui {

namespace {
TURLLabel::Opener& OpenerStore() {
  static TURLLabel::Opener opener;
  return opener;
}
}  // namespace

TURLLabel::TURLLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  OverFont = font();
  OverFont.setUnderline(true);
}

void TURLLabel::SetOpener(Opener opener) { OpenerStore() = std::move(opener); }

void TURLLabel::Open() {
  if (URLText.isEmpty()) return;
  const QUrl url(URLText);
  // An empty Opener falls back to the desktop handler; the opener's bool result is not used.
  if (const Opener& opener = OpenerStore()) {
    opener(url);
  } else {
    QDesktopServices::openUrl(url);
  }
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Opens only when the button is released inside the label, so dragging off first cancels.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Open();
  QLabel::mouseReleaseEvent(event);
}

void TURLLabel::enterEvent(QEnterEvent* event) {
  // over_ keeps the first saved font, so a repeated enter never saves OverFont as the one to
  // restore.
  if (!over_) {
    savedFont_ = font();
    over_ = true;
  }
  setFont(OverFont);
  QLabel::enterEvent(event);
}

void TURLLabel::leaveEvent(QEvent* event) {
  if (over_) {
    setFont(savedFont_);
    over_ = false;
  }
  QLabel::leaveEvent(event);
}

}  // namespace tallyra::i18n::ui
