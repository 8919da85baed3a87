/*
 * Builds the burn's progress window and turns its close paths into a two-stage stop. Until Finish
 * is called, Cancel, Escape (through reject) and the close box all go to RequestCancel, which
 * keeps the window open, freezes its status on the stopping text and calls OnCancel once.
 * ShowProgress relays the burn's activity and percent, and it stops doing so once a stop has been
 * asked for. Finish sets finished_ and accepts the dialog. After that, reject and close act as in
 * a plain QDialog.
 */
#include "gui/progress/TBurnProgressForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "gui/dialogs/AppMessageBox.h"
#include "gui/progress/StatusField.h"
#include "gui/widgets/ChildWidget.h"
#include "gui/widgets/FormStrings.h"

namespace tallyra::burn::ui {

using app::ui::AddChildLayout;
using app::ui::MakeChild;

namespace {
// As large as the read's progress window, with room for the bar.
constexpr int kWidth = 368;
constexpr int kHeight = 150;
}  // namespace

TBurnProgressForm::TBurnProgressForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::fromLatin1(kSection));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(kWidth, kHeight);
  resize(kWidth, kHeight);

  Label1 = MakeChild<QLabel>(this, "Label1", QStringLiteral("Status:"));
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  eStat = reader::ui::MakeStatusField(this);
  pbProgress = MakeChild<QProgressBar>(this, "pbProgress");
  // A range of 0..0 makes Qt draw a busy bar with no figure. RequestCancel returns to it, because
  // a stopping burn has no percent to show.
  pbProgress->setRange(0, 0);  // busy until xorriso gives a figure
  pbProgress->setTextVisible(true);
  btnCancel = MakeChild<QPushButton>(this, "btnCancel", QStringLiteral("Cancel"));
  btnCancel->setDefault(true);
  connect(btnCancel, &QPushButton::clicked, this, &TBurnProgressForm::reject);

  auto* layout = MakeChild<QVBoxLayout>(this, "");
  layout->addWidget(Label1);
  layout->addWidget(eStat);
  layout->addWidget(pbProgress);
  layout->addStretch();
  auto* buttons = AddChildLayout<QHBoxLayout>(layout);
  buttons->addStretch();
  buttons->addWidget(btnCancel);
  buttons->addStretch();

  i18n::ui::LoadFormStrings(this, kSection,
                            {{"Caption", app::ui::AppTitle()},
                             {"Label1", QStringLiteral("Status:")},
                             {"btnCancel", QStringLiteral("Cancel")}});
  const i18n::ui::TFormStrings strings(kSection);
  StartingText = strings.Read("BURN_STARTING", QStringLiteral("Starting the burn"));
  StoppingText = strings.Read("BURN_STOPPING", QStringLiteral("Stopping the burn..."));
  WritingText = strings.Read("BURN_WRITING", QStringLiteral("Writing"));
  eStat->setText(StartingText);
}

void TBurnProgressForm::ShowProgress(const TBurnProgress& progress) {
  // Later progress lines are dropped here, so they cannot overwrite the stopping text or bring the
  // bar back.
  if (cancelRequested_) return;  // the window says that the burn stops
  // xorriso's words; its writing, the longest step, in the user's.
  const QString activity = QString::fromStdString(progress.activity);
  // Only the exact activity "Writing" is swapped for the translated text. Any other activity is
  // shown as xorriso gave it.
  eStat->setText(activity == QStringLiteral("Writing") ? WritingText : activity);
  // A negative percent means there is no figure yet, and the bar stays as it is. Values above 100
  // are clamped and rounded: 99.6 shows 100, and 150 also shows 100.
  if (progress.percent >= 0) {
    pbProgress->setRange(0, 100);
    pbProgress->setValue(static_cast<int>(std::lround(std::fmin(progress.percent, 100.0))));
  }
}

void TBurnProgressForm::Finish() {
  // This is set before done() so that any reject or close that comes after the burn has ended goes
  // straight to QDialog.
  finished_ = true;
  QDialog::done(QDialog::Accepted);
}

void TBurnProgressForm::reject() {
  // Once the burn has ended, Escape or Cancel closes the window normally. Before that, it only
  // asks for a stop.
  if (finished_) {
    QDialog::reject();
    return;
  }
  RequestCancel();
}

void TBurnProgressForm::closeEvent(QCloseEvent* event) {
  if (finished_) {
    QDialog::closeEvent(event);
    return;
  }
  // Ignoring the event keeps the window open while the burn winds down.
  event->ignore();
  RequestCancel();
}

void TBurnProgressForm::RequestCancel() {
  // This guard makes sure OnCancel runs at most once, however many times the user presses Cancel
  // or Escape or clicks the close box.
  if (cancelRequested_) return;
  cancelRequested_ = true;
  btnCancel->setEnabled(false);
  eStat->setText(StoppingText);
  pbProgress->setRange(0, 0);
  if (OnCancel) OnCancel();
}

}  // namespace tallyra::burn::ui
