/*
 * Runs a progress thread under a small modal window, with all thread-to-window traffic sent as
 * events posted to the form. Wake posts kSynchronizeMessage, and the form's event() answers it by
 * running the thread's CheckSynchronize in the GUI thread. PostClose posts kCloseMessage, which
 * accepts the window, or which is remembered and repeated by showEvent if the window is not up
 * yet. The presenter's order of calls is Begin (a new form), then RunModal or RunWhileCancelling,
 * and finally End.
 */
#include "gui/progress/TSmallProgressForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/progress/StatusField.h"
#include "gui/widgets/FormStrings.h"

namespace tallyra::reader::ui {

namespace {

// How often a window waiting for a cancelled job looks whether it has
// finished.
constexpr int kCancellingPollMs = 20;

}  // namespace

TSmallProgressForm::TSmallProgressForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SmallProgressForm"));
  setWindowTitle(QStringLiteral("Progress"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(368, 126);
  resize(368, 126);

  Label1 = new QLabel(QStringLiteral("Status:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);

  eStat = MakeStatusField(this);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  btnCancel = new QPushButton(QStringLiteral("Cancel"), Panel1);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setDefault(true);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addStretch();
  panelLayout->addWidget(btnCancel);
  panelLayout->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(eStat);
  layout->addStretch();
  layout->addWidget(Panel1);

  i18n::ui::LoadFormStrings(this, kSection,
                            {{"Label1", QStringLiteral("Status:")}, {"btnCancel", QStringLiteral("Cancel")}});
}

void TSmallProgressForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Shown without a job, or the job ended before the window came up.
  if ((Thread == nullptr && !StaysWithoutThread) || closeRequested_) QCoreApplication::postEvent(this, new QEvent(kCloseMessage));
}

bool TSmallProgressForm::event(QEvent* event) {
  if (event->type() == kCloseMessage) {
    // The flag is set even when the window is hidden, so a close that arrives before the window
    // shows is not lost: showEvent posts it again.
    closeRequested_ = true;
    if (isVisible()) accept();
    return true;
  }
  if (event->type() == kSynchronizeMessage) {
    // With no thread attached, a synchronize message is simply consumed.
    if (Thread != nullptr) Thread->CheckSynchronize();
    return true;
  }
  return QDialog::event(event);
}

TSmallProgressPresenter::TSmallProgressPresenter(QWidget* owner) : owner_(owner) {}

TSmallProgressPresenter::~TSmallProgressPresenter() = default;

void TSmallProgressPresenter::Begin(const std::string& caption) {
  // Each run starts with a fresh form and a cleared second-cancel flag. Assigning the new form
  // frees any form from an earlier run.
  cancelledAgain_ = false;
  form_ = std::make_unique<TSmallProgressForm>(owner_);
  form_->setWindowTitle(QString::fromStdString(caption));
}

void TSmallProgressPresenter::RunModal(TSmProgressThread& thread) {
  form_->Thread = &thread;
  // This blocks until the close message accepts the window, or until Cancel, Escape or the close
  // box rejects it.
  form_->exec();
}

void TSmallProgressPresenter::RunWhileCancelling(TSmProgressThread& thread) {
  // If there is no window or the job has already finished, there is nothing to wait for.
  if (!form_ || thread.Finished()) return;
  // A cancelled job posts no close: the window closes itself once the job
  // has finished. Its status updates keep coming through Wake meanwhile.
  QTimer finished;
  // The timer lives on this stack frame, so polling stops when this method returns.
  QObject::connect(&finished, &QTimer::timeout, form_.get(), [this, &thread] {
    if (thread.Finished()) form_->accept();
  });
  finished.start(kCancellingPollMs);
  form_->Thread = &thread;
  // Accepted means the poll saw the job finish. Rejected means the user cancelled again while the
  // job was winding down.
  if (form_->exec() == QDialog::Rejected) cancelledAgain_ = true;
}

void TSmallProgressPresenter::End() { form_.reset(); }

void TSmallProgressPresenter::Wake() {
  // Qt's postEvent may be called from any thread, which lets the job thread wake the GUI thread
  // this way.
  QCoreApplication::postEvent(form_.get(), new QEvent(TSmallProgressForm::kSynchronizeMessage));
}

void TSmallProgressPresenter::PostClose() {
  QCoreApplication::postEvent(form_.get(), new QEvent(TSmallProgressForm::kCloseMessage));
}

void TSmallProgressPresenter::ShowText(const std::string& text) {
  // Text sent outside a run, when there is no form, is dropped.
  if (form_) form_->eStat->setText(QString::fromStdString(text));
}

}  // namespace tallyra::reader::ui
