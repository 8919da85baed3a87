/*
 * Builds the serial port frame and keeps ports_, the sorted port names, in step with cbComPort's
 * items. Item i shows ports_[i], and one more item at index ports_.size() is the entry that asks
 * for a network port. SetComPort inserts a new name into both at the same sorted place, so
 * AddEntryIndex stays correct. lastPort_ follows the last item selected other than that entry, so
 * that a cancelled network-port prompt can go back to it. The getters throw EListError when
 * nothing usable is selected.
 */
#include "gui/dialogs/TfrmConfigComServer.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QInputDialog>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include "app/EListError.h"
#include "app/PortList.h"
#include "gui/widgets/ChildWidget.h"
#include "link/NetworkPortName.h"

namespace tallyra::app::ui {

TfrmConfigComServer::TfrmConfigComServer(QWidget* parent) : TfrmConfigComServer(SystemPorts(), parent) {}

TfrmConfigComServer::TfrmConfigComServer(const QStringList& ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmConfigComServer"));
  Panel1 = MakeChild<QFrame>(this, "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  lblCOM = MakeChild<QLabel>(Panel1, "lblCOM", QStringLiteral("COM:"));
  cbComPort = MakeChild<QComboBox>(Panel1, "cbComPort");
  lblSpeed = MakeChild<QLabel>(Panel1, "lblSpeed", QStringLiteral("Speed:"));
  cbSpeed = MakeChild<QComboBox>(Panel1, "cbSpeed");
  lblCOM->setBuddy(cbComPort);
  lblSpeed->setBuddy(cbSpeed);
  cbComPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cbComPort->setMinimumContentsLength(8);
  // A port typed by hand is taken as it stands (see PortTyped).
  cbComPort->setEditable(true);
  cbComPort->setInsertPolicy(QComboBox::NoInsert);
  cbComPort->lineEdit()->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));

  auto* grid = MakeChild<QGridLayout>(Panel1, "");
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(lblCOM, 0, 0);
  grid->addWidget(cbComPort, 0, 1);
  grid->addWidget(lblSpeed, 1, 0);
  grid->addWidget(cbSpeed, 1, 1);
  grid->setColumnStretch(1, 1);
  auto* fill = MakeChild<QVBoxLayout>(this, "");
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(Panel1);

  std::vector<std::string> names;
  for (const QString& port : ports) names.push_back(port.toStdString());
  ports_ = SortPortNames(std::move(names));
  for (const std::string& port : ports_) cbComPort->addItem(QString::fromStdString(port));
  // Placeholder for the network-port entry, always the last item; its text is set by
  // SetNetworkPortTexts just below.
  cbComPort->addItem(QString());
  SetNetworkPortTexts(QStringLiteral("Add network port..."),
                      QStringLiteral("Port behind a serial device server (tcp://HOST:PORT or rfc2217://HOST:PORT):"),
                      QStringLiteral("That is not a network port name."));
  // One item per entry of kPortSpeeds, in that order.
  for (std::int32_t speed : kPortSpeeds) cbSpeed->addItem(QString::number(speed));
  // Both boxes start with nothing selected, so HasChoice is false until the user or a setter
  // chooses.
  cbComPort->setCurrentIndex(-1);
  cbSpeed->setCurrentIndex(-1);
  connect(cbComPort, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Selecting the network-port entry does not overwrite lastPort_, so if the port at index 2 was
    // selected and the prompt is cancelled, index 2 comes back.
    if (index != AddEntryIndex()) lastPort_ = index;
  });
  connect(cbComPort, &QComboBox::activated, this, &TfrmConfigComServer::PortActivated);
  connect(cbComPort->lineEdit(), &QLineEdit::editingFinished, this, &TfrmConfigComServer::PortTyped);
  // The drop-down list shows the longest entry in full.
  cbComPort->view()->setMinimumWidth(cbComPort->view()->sizeHintForColumn(0) + 24);
}

void TfrmConfigComServer::PortTyped() {
  const QString typed = cbComPort->currentText().trimmed();
  const int index = cbComPort->currentIndex();
  // Nothing to take for an empty text or for the text of the selected item, as when the box is
  // left without typing.
  if (typed.isEmpty() || (index >= 0 && cbComPort->itemText(index) == typed)) return;
  // The network-port entry's own label is no port.
  if (typed == cbComPort->itemText(AddEntryIndex())) return;
  SetComPort(typed);
  // The new entry may be the widest, so the list's width is worked out again.
  cbComPort->view()->setMinimumWidth(cbComPort->view()->sizeHintForColumn(0) + 24);
}

void TfrmConfigComServer::SetNetworkPortTexts(const QString& entry, const QString& prompt, const QString& invalid) {
  cbComPort->setItemText(AddEntryIndex(), entry);
  prompt_ = prompt;
  invalid_ = invalid;
}

void TfrmConfigComServer::PortActivated(int index) {
  if (index != AddEntryIndex()) return;
  QString prompt = prompt_;
  // The prompt's field starts with the scheme typed in for the user.
  QString text = QStringLiteral("rfc2217://");
  for (;;) {
    std::optional<QString> answer;
    // A set AskNetworkPort takes the place of the input dialog.
    if (AskNetworkPort) {
      answer = AskNetworkPort(prompt, text);
    } else {
      bool ok = false;
      const QString typed =
          QInputDialog::getText(this, cbComPort->itemText(index), prompt, QLineEdit::Normal, text, &ok);
      // getText reports a cancel through ok; only OK gives an answer.
      if (ok) answer = typed;
    }
    if (!answer) {
      // Cancel goes back to the port selected before; with lastPort_ still -1 nothing is selected.
      cbComPort->setCurrentIndex(lastPort_);
      return;
    }
    const QString name = answer->trimmed();
    // Only a name that ParseNetworkPortName accepts after trimming is listed and selected.
    if (link::ParseNetworkPortName(name.toStdString())) {
      SetComPort(name);
      return;
    }
    // Refused: asked again with the user's text kept.
    text = *answer;
    // Built from prompt_ each time, so repeated refusals show the warning line once, not stacked.
    prompt = invalid_ + QLatin1Char('\n') + prompt_;
  }
}

QStringList TfrmConfigComServer::SystemPorts() {
  QStringList ports;
  // systemLocation gives the device path, such as /dev/ttyS0, not the bare name.
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) ports << info.systemLocation();
  return ports;
}

void TfrmConfigComServer::SetComPort(const QString& name) {
  const std::string port = name.toStdString();
  int index = FindPortIndex(ports_, port);
  if (index < 0 && !port.empty()) {
    // The same index goes to ports_ and to the box, which pushes the network-port entry one place
    // down and keeps item i equal to ports_[i].
    index = InsertPortName(ports_, port);
    cbComPort->insertItem(index, name);
  }
  // For an empty name the index stays -1, which clears the selection.
  cbComPort->setCurrentIndex(index);
}

bool TfrmConfigComServer::HasChoice() const {
  // A port counts only when it is not the network-port entry, and a speed must be chosen too.
  return cbComPort->currentIndex() >= 0 && cbComPort->currentIndex() != AddEntryIndex() && cbSpeed->currentIndex() >= 0;
}

void TfrmConfigComServer::SetSpeed(std::int32_t speed) { cbSpeed->setCurrentIndex(FindSpeedIndex(speed)); }

QString TfrmConfigComServer::GetComPort() const {
  const int index = cbComPort->currentIndex();
  // The network-port entry also gives index -1 in the error, as when nothing is selected.
  if (index < 0 || index == AddEntryIndex()) throw EListError(-1);
  return cbComPort->itemText(index);
}

std::int32_t TfrmConfigComServer::GetSpeed() const {
  const int index = cbSpeed->currentIndex();
  if (index < 0) throw EListError(index);
  // The speed is read back from the item's text.
  return SpeedOfText(cbSpeed->itemText(index).toStdString());
}

}  // namespace tallyra::app::ui
