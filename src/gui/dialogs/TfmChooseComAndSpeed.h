// The serial port settings dialog: the port frame, the check sum size (2
// or 4 bytes, as the ECR sends it) and OK / Cancel, in a fixed client area of 219 by
// 123 pixels. OK is enabled only while a port and a speed are selected;
// the port in use is always in the list (see TfrmConfigComServer). The
// title is the application title unless "Strings.ini" gives a "Caption".
// EditPortSettings runs the whole settings command of the main window but
// for its status bar.
//
// "Find ECR" (btnFindEcr, on the left of the button row) looks for ECR 1 on
// every port of the list, the selected one first: the scan runs in a worker
// thread under the progress window, which shows the port and speed being
// tried and whose Cancel ends the scan before its next try. The first port
// and speed where an ECR answers are selected; when none answers a message
// says how many ports were tried and which were skipped. The client area
// keeps its height of 123 pixels and is 219 pixels wide, or as wide as the
// row of three buttons needs with the texts of "Strings.ini".
#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tallyra::app {
class TBaseFormCore;
}
namespace tallyra::i18n::ui {
class TBitBtn;
}

namespace tallyra::app::ui {

class TfrmConfigComServer;

class TfmChooseComAndSpeed final : public QDialog {
  Q_OBJECT

 public:
  /// Section of "Strings.ini" with the dialog's texts.
  static constexpr const char* kSection = "fmChooseComAndSpeed";

  /// The frame lists `ports`, or the system's serial ports when none are
  /// given. Reads the texts of "Strings.ini".
  explicit TfmChooseComAndSpeed(QWidget* parent = nullptr, std::optional<QStringList> ports = std::nullopt);

  /// Hides `Label1` and `cbCheckSum`.
  void HideCheckSum();

  /// The main window's serial port command: shows the dialog with the
  /// port, speed and check sum size of `settings`; on OK stores the chosen
  /// ones in `settings` and saves them. True when saved. Raises
  /// the error of SaveSettings; `settings` then keeps its old values.
  static bool EditPortSettings(TBaseFormCore& settings, QWidget* parent = nullptr,
                               std::optional<QStringList> ports = std::nullopt);

  /// Scans `ports` in their order for ECR 1 under the progress window and
  /// selects the first port and speed where one answers (the port joins
  /// the list when the list lacks it); shows the message of an empty
  /// search. A cancelled search changes nothing and says nothing.
  void FindEcr(const QStringList& ports);

  TfrmConfigComServer* frmConfigComServer = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* cbCheckSum = nullptr;
  i18n::ui::TBitBtn* BitBtn1 = nullptr;
  i18n::ui::TBitBtn* BitBtn2 = nullptr;
  QPushButton* btnFindEcr = nullptr;
  /// The row of buttons at the bottom, OK and Cancel at its right end.
  QHBoxLayout* Buttons = nullptr;

  // Texts of the search, from "Strings.ini" (%1, %2: see FormCreate).
  QString FindTryingText;
  QString FindNothingText;
  QString FindBusyText;
  QString FindUnusableText;
  QString FindNoPortsText;
  QString FindFoundText;
  /// FIND_FOUND_ON_SERVER: a raw TCP port, whose speed the server sets.
  QString FindFoundOnServerText;
  QString FindNoneTriedText;

 private:
  void FormCreate();
  /// Enables OK exactly when the frame has a port and a speed selected.
  void UpdateOk();
  /// The list's ports, the selected one first.
  QStringList PortsToSearch() const;
  void btnFindEcrClick();
};

}  // namespace tallyra::app::ui
