// A label that is a link: a click opens URLText through the desktop's URL
// handler (when URLText is not empty); while the mouse pointer is over it,
// OverFont replaces its font.
#pragma once

#include <QFont>
#include <QLabel>
#include <QUrl>
#include <functional>

namespace tallyra::i18n::ui {

class TURLLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit TURLLabel(const QString& text = {}, QWidget* parent = nullptr);

  QString URLText;
  QFont OverFont;

  /// Opens a link; QDesktopServices::openUrl unless replaced (tests).
  using Opener = std::function<bool(const QUrl& url)>;
  static void SetOpener(Opener opener);

  /// What a click does: opens URLText if it is set.
  void Open();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QFont savedFont_;
  bool over_ = false;
};

}  // namespace tallyra::i18n::ui
