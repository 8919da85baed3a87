/*
 * Builds the serial port dialog from the port frame, a check sum list and three buttons, then runs
 * the Find ECR search and the settings command on top of it. The constructor creates and lays out
 * the widgets and calls FormCreate for the texts. It then fixes the size and calls UpdateOk, which
 * runs again on every later port or speed change. btnFindEcrClick hands PortsToSearch to FindEcr
 * inside RunCommand. FindEcr runs a TFindEcrThread under the small progress presenter and either
 * selects what it found or reports why nothing answered.
 */
#include "gui/dialogs/TfmChooseComAndSpeed.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "app/TBaseFormCore.h"
#include "app/TFindEcrThread.h"
#include "gui/dialogs/AppMessageBox.h"
#include "gui/dialogs/TfrmConfigComServer.h"
#include "gui/progress/TSmallProgressForm.h"
#include "gui/widgets/ChildWidget.h"
#include "gui/widgets/FormStrings.h"
#include "gui/widgets/TBitBtn.h"
#include "link/NetworkMessages.h"
#include "reader/TSmProgressThread.h"

namespace tallyra::app::ui {

using i18n::ui::TBitBtn;

namespace {
// The dialog's fixed client area.
constexpr int kClientWidth = 219;
constexpr int kClientHeight = 123;
// The ECR the search asks for, as the read does.
constexpr int kSearchedEcr = 1;

// Joins the troubled ports' names with commas, e.g. "COM3, COM5"; an empty vector gives an empty
// string.
QString PortNames(const std::vector<link::TPortTrouble>& troubles) {
  QStringList names;
  for (const link::TPortTrouble& trouble : troubles) names << QString::fromStdString(trouble.Port);
  return names.join(QStringLiteral(", "));
}

// Each port's own message, which names the port and the system's reason.
QString PortReasons(const std::vector<link::TPortTrouble>& troubles) {
  QStringList reasons;
  for (const link::TPortTrouble& trouble : troubles) reasons << QString::fromStdString(trouble.Message);
  return reasons.join(QStringLiteral("; "));
}
}  // namespace

// With `ports` given the frame is built from that list, otherwise from its own default; both
// branches use the same object name.
TfmChooseComAndSpeed::TfmChooseComAndSpeed(QWidget* parent, std::optional<QStringList> ports) : QDialog(parent) {
  setObjectName(QStringLiteral("fmChooseComAndSpeed"));
  frmConfigComServer = ports ? MakeChild<TfrmConfigComServer>(this, "frmConfigComServer", *ports)
                             : MakeChild<TfrmConfigComServer>(this, "frmConfigComServer");
  Label1 = MakeChild<QLabel>(this, "Label1", QStringLiteral("Check sum:"));
  cbCheckSum = MakeChild<QComboBox>(this, "cbCheckSum");
  cbCheckSum->addItems({QStringLiteral("2"), QStringLiteral("4")});
  Label1->setBuddy(cbCheckSum);
  BitBtn1 = MakeChild<TBitBtn>(this, "BitBtn1", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"));
  BitBtn2 = MakeChild<TBitBtn>(this, "BitBtn2", style()->standardIcon(QStyle::SP_DialogCancelButton),
                               QStringLiteral("Cancel"));
  btnFindEcr = MakeChild<QPushButton>(this, "btnFindEcr", QStringLiteral("Find ECR"));
  // Find ECR is no auto-default button, so Enter keeps going to OK, the dialog's default.
  btnFindEcr->setAutoDefault(false);
  BitBtn1->setDefault(true);
  // PortTyped runs before accept, while the dialog is still open and its lists still hold what the
  // user typed.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    frmConfigComServer->PortTyped();
    accept();
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnFindEcr, &QPushButton::clicked, this, &TfmChooseComAndSpeed::btnFindEcrClick);
  // OK only with a port and a speed to store.
  for (QComboBox* list : {frmConfigComServer->cbComPort, frmConfigComServer->cbSpeed}) {
    connect(list, &QComboBox::currentIndexChanged, this, &TfmChooseComAndSpeed::UpdateOk);
  }

  // From the top: the port frame, the check sum row, and the row of
  // buttons at the bottom: Find ECR on its left, OK and Cancel on its right.
  auto* column = MakeChild<QVBoxLayout>(this, "");
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  column->addWidget(frmConfigComServer);
  auto* checkSumRow = AddChildLayout<QHBoxLayout>(column);
  checkSumRow->addWidget(Label1);
  checkSumRow->addWidget(cbCheckSum, 1);
  column->addStretch(1);
  Buttons = AddChildLayout<QHBoxLayout>(column);
  Buttons->addWidget(btnFindEcr);
  Buttons->addStretch(1);
  Buttons->addWidget(BitBtn1);
  Buttons->addWidget(BitBtn2);
  FormCreate();
  // Wider than the usual client area only when the three buttons with
  // their texts need it.
  const QMargins margins = column->contentsMargins();
  // The width is the button row's size hint plus the left and right margins, but never under 219:
  // a hint of 250 with margins of 8 and 8 gives 266. The height is always 123.
  setFixedSize(std::max(kClientWidth, Buttons->sizeHint().width() + margins.left() + margins.right()),
               kClientHeight);
  // The connections above fire only on later index changes, so OK's first state is set here.
  UpdateOk();
}

void TfmChooseComAndSpeed::UpdateOk() { BitBtn1->setEnabled(frmConfigComServer->HasChoice()); }

void TfmChooseComAndSpeed::FormCreate() {
  // Each key is paired with the text used when "Strings.ini" has none for it.
  i18n::ui::LoadFormStrings(this, kSection,
                            {{"Caption", AppTitle()},
                             {"Label1", QStringLiteral("Check sum:")},
                             {"BitBtn1", QStringLiteral("OK")},
                             {"BitBtn2", QStringLiteral("Cancel")},
                             {"lblCOM", QStringLiteral("COM:")},
                             {"lblSpeed", QStringLiteral("Speed:")},
                             {"btnFindEcr", QStringLiteral("Find ECR")}});
  const i18n::ui::TFormStrings strings(kSection);
  frmConfigComServer->SetNetworkPortTexts(
      strings.Read("AddNetworkPort", QStringLiteral("Add network port...")),
      strings.Read("NetworkPortPrompt",
                   QStringLiteral("Port behind a serial device server (tcp://HOST:PORT or rfc2217://HOST:PORT):")),
      strings.Read("NetworkPortInvalid", QStringLiteral("That is not a network port name.")));
  // %1 the port, %2 the speed.
  FindTryingText = strings.Read("FIND_TRYING", QStringLiteral("Trying %1 at %2 ..."));
  // %1 the number of ports tried.
  FindNothingText = strings.Read("FIND_NOTHING", QStringLiteral("No ECR answered on the %1 port(s) tried."));
  // %1 how many, %2 their names.
  FindBusyText = strings.Read("FIND_BUSY", QStringLiteral("%1 busy port(s) skipped (held by another program): %2."));
  FindUnusableText = strings.Read("FIND_UNUSABLE", QStringLiteral("%1 port(s) could not be used: %2."));
  FindNoPortsText = strings.Read("FIND_NO_PORTS", QStringLiteral("There are no serial ports to search."));
  // %1 the ECR's number, %2 the port, %3 the speed.
  FindFoundText = strings.Read("FIND_FOUND", QStringLiteral("ECR %1 found on %2 at %3."));
  FindFoundOnServerText = strings.Read("FIND_FOUND_ON_SERVER", QStringLiteral("ECR %1 found on %2."));
  FindNoneTriedText = strings.Read("FIND_NONE_TRIED", QStringLiteral("No port could be tried."));
}

QStringList TfmChooseComAndSpeed::PortsToSearch() const {
  const QComboBox* list = frmConfigComServer->cbComPort;
  // The list's last entry adds a network port; it is no port to try.
  const int count = frmConfigComServer->PortCount();
  const int current = list->currentIndex();
  QStringList ports;
  // A selection outside the ports (none, or the add entry) puts nothing in front. With ports A, B,
  // C and B selected the order is B, A, C.
  if (current >= 0 && current < count) ports << list->currentText();
  for (int i = 0; i < count; ++i) {
    if (i != current) ports << list->itemText(i);
  }
  return ports;
}

void TfmChooseComAndSpeed::btnFindEcrClick() {
  RunCommand([this] { FindEcr(PortsToSearch()); });
}

void TfmChooseComAndSpeed::FindEcr(const QStringList& ports) {
  // With no port to try no search thread is made; only the warning shows.
  if (ports.isEmpty()) {
    AppMessageBox(this, FindNoPortsText, kMsgWarning, MB_OK);
    return;
  }
  std::vector<std::string> names;
  for (const QString& port : ports) names.push_back(port.toStdString());
  TFindEcrThread search(std::move(names), kSearchedEcr);
  // The pattern is captured by value, so the callback never reads the dialog's member. For "COM3"
  // and 9600 it gives "Trying COM3 at 9600 ...".
  search.TryingText = [text = FindTryingText](const std::string& port, std::int32_t speed) {
    return QString(text).arg(QString::fromStdString(port), QString::number(speed)).toStdString();
  };
  reader::ui::TSmallProgressPresenter progress(this);
  // The progress title is the button's text without its accelerator mark, so "&Find ECR" becomes
  // "Find ECR". The result is read only after this call returns.
  reader::ExecuteWithProgress(search, btnFindEcr->text().remove(QLatin1Char('&')).toStdString(), progress);

  const link::TDetectResult& result = search.Result();
  // A cancel that found nothing returns without a message. A cancel after a find still selects the
  // find.
  if (result.Cancelled && result.Found.empty()) return;
  if (!result.Found.empty()) {
    // Only the first find is used, even when more ECRs answered.
    const link::TEcrFound& found = result.Found.front();
    frmConfigComServer->SetComPort(QString::fromStdString(found.Port));
    // Here the port is set but the speed list keeps its choice. UpdateOk still runs, since
    // SetComPort may have changed the port list.
    if (!found.SpeedKnown()) {
      // Over raw TCP the speed is the server's: the chosen one stays, and
      // the message says to match it to the server's line.
      UpdateOk();
      AppMessageBox(this,
                    QString(FindFoundOnServerText).arg(QString::number(kSearchedEcr), QString::fromStdString(found.Port)) +
                        QLatin1Char('\n') +
                        QString::fromStdString(link::NetworkMessage(link::NET_SPEED_ON_SERVER, {found.Port})),
                    kMsgInformation, MB_OK);
      return;
    }
    frmConfigComServer->SetSpeed(found.Speed);
    UpdateOk();
    AppMessageBox(this,
                  QString(FindFoundText)
                      .arg(QString::number(kSearchedEcr), QString::fromStdString(found.Port), QString::number(found.Speed)),
                  kMsgInformation, MB_OK);
    return;
  }
  // The ports tried are those listed minus the busy and the unusable ones: 5 ports with 1 busy and
  // 2 unusable give 2. Zero chooses FindNoneTriedText over FindNothingText.
  const std::size_t tried = search.Ports().size() - result.Busy.size() - result.Unusable.size();
  QStringList lines{tried == 0 ? FindNoneTriedText : QString(FindNothingText).arg(tried)};
  // Each kind of skip adds its own line, only when it has ports; the lines are joined with
  // newlines below.
  if (!result.Busy.empty()) lines << QString(FindBusyText).arg(QString::number(result.Busy.size()), PortNames(result.Busy));
  if (!result.Unusable.empty()) {
    lines << QString(FindUnusableText).arg(QString::number(result.Unusable.size()), PortReasons(result.Unusable));
  }
  AppMessageBox(this, lines.join(QLatin1Char('\n')), kMsgWarning, MB_OK);
}

void TfmChooseComAndSpeed::HideCheckSum() {
  // The list is only hidden; EditPortSettings still reads its index, so the loaded size is saved
  // back unchanged.
  Label1->hide();
  cbCheckSum->hide();
}

bool TfmChooseComAndSpeed::EditPortSettings(TBaseFormCore& settings, QWidget* parent,
                                            std::optional<QStringList> ports) {
  TfmChooseComAndSpeed dialog(parent, std::move(ports));
  dialog.frmConfigComServer->SetComPort(QString::fromStdString(settings.ComPort));
  dialog.frmConfigComServer->SetSpeed(settings.Speed);
  // A size other than 2 or 4 (written by hand) selects nothing and stays
  // unless the user chooses one.
  dialog.cbCheckSum->setCurrentIndex(dialog.cbCheckSum->findText(QString::number(settings.CheckSumSize)));
  dialog.UpdateOk();
  // Cancel returns before anything is copied or saved.
  if (dialog.exec() != QDialog::Accepted) return false;

  // The choice is built on a copy and saved before it is assigned back. A Save that throws
  // therefore leaves `settings` as it was.
  TSerialSettings chosen = settings;
  chosen.ComPort = dialog.frmConfigComServer->GetComPort().toStdString();
  chosen.Speed = dialog.frmConfigComServer->GetSpeed();
  // With no size selected the copy keeps the old CheckSumSize.
  if (dialog.cbCheckSum->currentIndex() >= 0) chosen.CheckSumSize = dialog.cbCheckSum->currentText().toInt();
  chosen.Save(settings.SettingsFileName());
  // Only the TSerialSettings part of `settings` is overwritten; the rest of the TBaseFormCore is
  // left alone.
  static_cast<TSerialSettings&>(settings) = chosen;
  return true;
}

}  // namespace tallyra::app::ui
