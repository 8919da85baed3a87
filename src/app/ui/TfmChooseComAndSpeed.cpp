/*
 * Builds the port settings dialog: a port-and-speed frame, a check-sum list and OK/Cancel buttons,
 * with OK enabled only while the frame has both a port and a speed chosen. EditPortSettings runs
 * it modally with the check sum hidden and preloads the form's current port and speed. On OK it
 * stores the choice into the settings and saves them, restoring the old values if the save throws.
 */
#include "app/ui/TfmChooseComAndSpeed.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <string>

#include "app/TBaseFormCore.h"
#include "app/ui/AppMessageBox.h"
#include "app/ui/ChildWidget.h"
#include "app/ui/TfrmConfigComServer.h"
#include "i18n/ui/FormStrings.h"
#include "i18n/ui/TBitBtn.h"

namespace tallyra::app::ui {

using i18n::ui::TBitBtn;

namespace {
// The dialog's fixed client area.
constexpr int kClientWidth = 219;
constexpr int kClientHeight = 123;
}  // namespace

TfmChooseComAndSpeed::TfmChooseComAndSpeed(QWidget* parent, std::optional<QStringList> ports) : QDialog(parent) {
  setObjectName(QStringLiteral("fmChooseComAndSpeed"));
  // When ports are given, the frame lists them instead of the system's serial ports.
  frmConfigComServer = ports ? MakeChild<TfrmConfigComServer>(this, "frmConfigComServer", *ports)
                             : MakeChild<TfrmConfigComServer>(this, "frmConfigComServer");
  Label1 = MakeChild<QLabel>(this, "Label1", QStringLiteral("Check sum:"));
  cbCheckSum = MakeChild<QComboBox>(this, "cbCheckSum");
  cbCheckSum->addItems({QStringLiteral("2"), QStringLiteral("4")});
  Label1->setBuddy(cbCheckSum);
  BitBtn1 = MakeChild<TBitBtn>(this, "BitBtn1", style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"));
  BitBtn2 = MakeChild<TBitBtn>(this, "BitBtn2", style()->standardIcon(QStyle::SP_DialogCancelButton),
                               QStringLiteral("Cancel"));
  BitBtn1->setDefault(true);
  // OK and Cancel end exec() with Accepted and Rejected, which EditPortSettings checks.
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // OK only with a port and a speed to store.
  for (QComboBox* list : {frmConfigComServer->cbComPort, frmConfigComServer->cbSpeed}) {
    // Each change of the port or speed selection re-runs UpdateOk.
    connect(list, &QComboBox::currentIndexChanged, this, &TfmChooseComAndSpeed::UpdateOk);
  }

  // From the top: the port frame, the check sum row, and the row of
  // buttons at the bottom (a button of another command goes on its left).
  auto* column = MakeChild<QVBoxLayout>(this, "");
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  column->addWidget(frmConfigComServer);
  auto* checkSumRow = AddChildLayout<QHBoxLayout>(column);
  checkSumRow->addWidget(Label1);
  checkSumRow->addWidget(cbCheckSum, 1);
  column->addStretch(1);
  Buttons = AddChildLayout<QHBoxLayout>(column);
  Buttons->addStretch(1);
  Buttons->addWidget(BitBtn1);
  Buttons->addWidget(BitBtn2);
  // The dialog cannot be resized; the layout fits its children into 219 by 123.
  setFixedSize(kClientWidth, kClientHeight);
  // FormCreate needs the children named above to exist before it sets their texts.
  FormCreate();
  // Sets OK's first state from the frame's current choice.
  UpdateOk();
}

void TfmChooseComAndSpeed::UpdateOk() { BitBtn1->setEnabled(frmConfigComServer->HasChoice()); }

void TfmChooseComAndSpeed::FormCreate() {
  i18n::ui::LoadFormStrings(this, kSection,
                            {{"Caption", AppTitle()},
                             {"Label1", QStringLiteral("Check sum:")},
                             {"BitBtn1", QStringLiteral("OK")},
                             {"BitBtn2", QStringLiteral("Cancel")},
                             {"lblCOM", QStringLiteral("COM:")},
                             {"lblSpeed", QStringLiteral("Speed:")}});
  // The frame's network-port texts are read from this dialog's section, each with an English
  // default.
  const i18n::ui::TFormStrings texts(kSection);
  frmConfigComServer->SetNetworkPortTexts(
      texts.Read("AddNetworkPort", QStringLiteral("Add network port...")),
      texts.Read("NetworkPortPrompt",
                 QStringLiteral("Port behind a serial device server (tcp://HOST:PORT or rfc2217://HOST:PORT):")),
      texts.Read("NetworkPortInvalid", QStringLiteral("That is not a network port name.")));
}

void TfmChooseComAndSpeed::HideCheckSum() {
  Label1->hide();
  cbCheckSum->hide();
}

bool TfmChooseComAndSpeed::EditPortSettings(TBaseFormCore& settings, QWidget* parent,
                                            std::optional<QStringList> ports) {
  TfmChooseComAndSpeed dialog(parent, std::move(ports));
  dialog.HideCheckSum();
  dialog.frmConfigComServer->SetComPort(QString::fromStdString(settings.ComPort));
  dialog.frmConfigComServer->SetSpeed(settings.Speed);
  // Refreshes OK after the presets: an empty port or a speed not among the eight leaves nothing
  // selected and OK disabled.
  dialog.UpdateOk();
  if (dialog.exec() != QDialog::Accepted) return false;

  const std::string port = dialog.frmConfigComServer->GetComPort().toStdString();
  const std::int32_t speed = dialog.frmConfigComServer->GetSpeed();
  // The old values are kept so that a failed save leaves the in-memory settings as they were
  // before the dialog.
  const std::string oldPort = settings.ComPort;
  const std::int32_t oldSpeed = settings.Speed;
  settings.ComPort = port;
  settings.Speed = speed;
  try {
    settings.SaveSettings();
  } catch (...) {
    settings.ComPort = oldPort;
    settings.Speed = oldSpeed;
    // Rethrows whatever the save threw, after the rollback; CheckSumSize and Ecr were never
    // touched.
    throw;
  }
  return true;
}

}  // namespace tallyra::app::ui
