#include "app/ui/TfmChooseComAndSpeed.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <string>

#include "app/TBaseFormCore.h"
#include "app/ui/ChildWidget.h"
#include "app/ui/TfrmConfigComServer.h"
#include "i18n/ui/FormStrings.h"
#include "i18n/ui/TBitBtn.h"

namespace tallyra::app::ui {

using i18n::ui::TBitBtn;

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
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  auto* column = MakeChild<QVBoxLayout>(this, "");
  column->addWidget(frmConfigComServer);
  auto* checkSumRow = AddChildLayout<QHBoxLayout>(column);
  checkSumRow->addWidget(Label1);
  checkSumRow->addWidget(cbCheckSum, 1);
  column->addStretch(1);
  auto* buttons = AddChildLayout<QHBoxLayout>(column);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  column->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumWidth(219);
  FormCreate();
}

void TfmChooseComAndSpeed::FormCreate() {
  i18n::ui::LoadFormStrings(this, kSection,
                            {{"Label1", QStringLiteral("Check sum:")},
                             {"BitBtn1", QStringLiteral("OK")},
                             {"BitBtn2", QStringLiteral("Cancel")},
                             {"lblCOM", QStringLiteral("COM:")},
                             {"lblSpeed", QStringLiteral("Speed:")}});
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
  if (dialog.exec() != QDialog::Accepted) return false;

  const std::string port = dialog.frmConfigComServer->GetComPort().toStdString();
  const std::int32_t speed = dialog.frmConfigComServer->GetSpeed();
  const std::string oldPort = settings.ComPort;
  const std::int32_t oldSpeed = settings.Speed;
  settings.ComPort = port;
  settings.Speed = speed;
  try {
    settings.SaveSettings();
  } catch (...) {
    settings.ComPort = oldPort;
    settings.Speed = oldSpeed;
    throw;
  }
  return true;
}

}  // namespace tallyra::app::ui
