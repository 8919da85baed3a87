#include "gui/dialogs/TfmTypeReport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <chrono>

#include "gui/dialogs/AppMessageBox.h"
#include "gui/progress/TSmallProgressForm.h"
#include "gui/widgets/ChildWidget.h"
#include "gui/widgets/FormStrings.h"
#include "gui/widgets/TDatePicker.h"
#include "gui/widgets/TMonthMaskEdit.h"
#include "link/NetworkMessages.h"

namespace tallyra::report::ui {

using app::ui::AddChildLayout;
using app::ui::MakeChild;

namespace {

TDatePicker* MakeDatePicker(QWidget* parent, const char* name) { return MakeChild<TDatePicker>(parent, name); }

QLineEdit* MakeNumberEdit(QWidget* parent, const char* name) {
  auto* edit = MakeChild<QLineEdit>(parent, name);
  // Keys are filtered by the dialog; this keeps a pasted text to digits.
  edit->setValidator(MakeChild<QRegularExpressionValidator>(edit, "", QRegularExpression(QStringLiteral("[0-9]*"))));
  edit->setAcceptDrops(false);
  return edit;
}

std::chrono::year_month_day ToDate(const QDate& date) {
  return {std::chrono::year{date.year()}, std::chrono::month{static_cast<unsigned>(date.month())},
          std::chrono::day{static_cast<unsigned>(date.day())}};
}

QDate ToQDate(const std::chrono::year_month_day& date) {
  return QDate(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
               static_cast<int>(static_cast<unsigned>(date.day())));
}

}  // namespace

TReportInputMemory MemoryOf(const TReportParameters& parameters) {
  return {true,
          parameters.Kind,
          QString::fromStdString(parameters.FromReport),
          QString::fromStdString(parameters.ToReport),
          ToQDate(parameters.FromDate),
          ToQDate(parameters.ToDate),
          parameters.Short,
          QString::fromStdString(parameters.MonthText)};
}

TReportParameters ParametersOf(const TReportInputMemory& memory) {
  TReportParameters parameters;
  parameters.Kind = memory.Kind;
  parameters.Short = memory.Short;
  parameters.FromReport = memory.FromReport.toStdString();
  parameters.ToReport = memory.ToReport.toStdString();
  if (memory.FromDate.isValid()) parameters.FromDate = ToDate(memory.FromDate);
  if (memory.ToDate.isValid()) parameters.ToDate = ToDate(memory.ToDate);
  if (!memory.Month.isEmpty()) parameters.MonthText = memory.Month.toStdString();
  return parameters;
}

TfmTypeReport::TfmTypeReport(QWidget* parent, TReportSessionSetup setup) : QDialog(parent) {
  setObjectName(QStringLiteral("fmTypeReport"));
  setWindowTitle(QString());
  rbByMonth = MakeChild<QRadioButton>(this, "rbByMonth", QStringLiteral("by month"));
  eByMonth = MakeChild<TMonthMaskEdit>(this, "eByMonth");
  rbByDate = MakeChild<QRadioButton>(this, "rbByDate", QStringLiteral("by date"));
  lblFromDate = MakeChild<QLabel>(this, "lblFromDate", QStringLiteral("From date:"));
  dtpFrom = MakeDatePicker(this, "dtpFrom");
  lblToDate = MakeChild<QLabel>(this, "lblToDate", QStringLiteral("To date:"));
  dtpToDate = MakeDatePicker(this, "dtpToDate");
  rbByRpt = MakeChild<QRadioButton>(this, "rbByRpt", QStringLiteral("by z reports"));
  lblFromZRpt = MakeChild<QLabel>(this, "lblFromZRpt", QStringLiteral("From Z report:"));
  eFromRpt = MakeNumberEdit(this, "eFromRpt");
  lblToRpt = MakeChild<QLabel>(this, "lblToRpt", QStringLiteral("To Z report:"));
  eToReport = MakeNumberEdit(this, "eToReport");
  chShortRpt = MakeChild<QCheckBox>(this, "chShortRpt", QStringLiteral("Short report"));
  btnReport = MakeChild<QPushButton>(this, "btnReport", QStringLiteral("Read report"));
  btnClose = MakeChild<QPushButton>(this, "btnClose", QStringLiteral("Close"));
  lblFromDate->setBuddy(dtpFrom);
  lblToDate->setBuddy(dtpToDate);
  lblFromZRpt->setBuddy(eFromRpt);
  lblToRpt->setBuddy(eToReport);
  for (QPushButton* button : {btnReport, btnClose}) button->setAutoDefault(false);
  // Enter reads.
  btnReport->setDefault(true);
  // Tab goes as the rows are laid out.
  QWidget* order[] = {rbByRpt, eFromRpt, eToReport, rbByDate, dtpFrom, dtpToDate,
                      rbByMonth, eByMonth, chShortRpt, btnReport, btnClose};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // The three kinds, one row each; the inputs of a kind right of its button.
  auto* column = MakeChild<QVBoxLayout>(this, "");
  auto* grid = AddChildLayout<QGridLayout>(column);
  grid->addWidget(rbByRpt, 0, 0);
  grid->addWidget(lblFromZRpt, 0, 1);
  grid->addWidget(eFromRpt, 0, 2);
  grid->addWidget(lblToRpt, 0, 3);
  grid->addWidget(eToReport, 0, 4);
  grid->addWidget(rbByDate, 1, 0);
  grid->addWidget(lblFromDate, 1, 1);
  grid->addWidget(dtpFrom, 1, 2);
  grid->addWidget(lblToDate, 1, 3);
  grid->addWidget(dtpToDate, 1, 4);
  grid->addWidget(rbByMonth, 2, 0);
  grid->addWidget(eByMonth, 2, 2);
  grid->setColumnStretch(2, 1);
  grid->setColumnStretch(4, 1);
  grid->setHorizontalSpacing(12);
  column->addSpacing(8);
  column->addWidget(chShortRpt);
  column->addStretch(1);
  auto* buttons = AddChildLayout<QHBoxLayout>(column);
  buttons->addStretch(1);
  buttons->addWidget(btnReport);
  buttons->addWidget(btnClose);
  resize(489, 237);

  for (QRadioButton* kind : {rbByMonth, rbByDate, rbByRpt}) {
    connect(kind, &QRadioButton::toggled, this, [this] { rbByRptClick(); });
  }
  connect(btnReport, &QPushButton::clicked, this, [this] { btnReportClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  eFromRpt->installEventFilter(this);
  eToReport->installEventFilter(this);
  dtpFrom->OnImpossibleDate = [this](const QString& refused) { DateRefused(dtpFrom, lblFromDate, refused); };
  dtpToDate->OnImpossibleDate = [this](const QString& refused) { DateRefused(dtpToDate, lblToDate, refused); };

  FormCreate();
  // Cancel cuts the opening of a network line short (its wait for the
  // server to be found, to accept, to answer the first settings).
  setup.Server.LineLimits.Cancel = [cancelled = startCancelled_] { return cancelled->load(); };
  session_ = std::make_unique<TReportSession>(dispatcher_, messages_, std::move(setup));
  session_->OnFinished = [this](TReportSessionEnd end, const std::string& message) { SessionFinished(end, message); };
}

void TfmTypeReport::FormCreate() {
  rbByRpt->setChecked(true);
  rbByRptClick();
  dtpFrom->setDate(QDate::currentDate());
  dtpToDate->setDate(QDate::currentDate());

  i18n::ui::LoadFormStrings(this, kReportFormSection,
                            {{"Caption", app::ui::AppTitle()},
                             {"lblFromDate", QStringLiteral("From date:")},
                             {"lblToDate", QStringLiteral("To date:")},
                             {"lblFromZRpt", QStringLiteral("From Z report:")},
                             {"lblToRpt", QStringLiteral("To Z report:")},
                             {"rbByMonth", QStringLiteral("by month")},
                             {"rbByDate", QStringLiteral("by date")},
                             {"rbByRpt", QStringLiteral("by z reports")},
                             {"btnReport", QStringLiteral("Read report")},
                             {"btnClose", QStringLiteral("Close")},
                             {"chShortRpt", QStringLiteral("Short report")}});
  const i18n::ui::TFormStrings strings(kReportFormSection);
  for (const char* key : {"NotCorrectIntervalReports", "NotCorrectIntervalDate", "NoReportInTheInterval",
                          "NotCorrectMonth", "NotCorrectRptNum", "NoResponseFromECR", "EcrStillSending"}) {
    std::string* text = messages_.Find(key);
    *text = strings.Read(key, QString::fromStdString(*text)).toStdString();
  }
  NoResponseHintText = strings.Read(
      "NoResponseHint",
      QStringLiteral("Port %1 at %2 baud. Check the cable and the ECR, or let Find ECR under Settings > Serial "
                     "port... look for it."));
  SessionProgressText = strings.Read("SESSION_PROGRESS", QStringLiteral("Asking for the report: %1, %2"));
  NotCorrectDateText = strings.Read("NotCorrectDate", QStringLiteral("%1 %2 is not a valid date!"));
}

void TfmTypeReport::DateRefused(TDatePicker* picker, const QLabel* label, const QString& refused) {
  app::ui::AppMessageBox(this, QString(NotCorrectDateText).arg(label->text(), refused), app::ui::kMsgWarning, 0);
  picker->setFocus();
}

TfmTypeReport::~TfmTypeReport() {
  // FormDestroy: the session (and with it a server still held) goes first,
  // while the controls are all still there; a start still running is
  // cancelled and awaited before.
  AbandonStart();
  session_.reset();
}

void TfmTypeReport::UseMemory(TReportInputMemory* memory) {
  memory_ = memory;
  if (memory_ == nullptr || !memory_->Filled) return;
  QRadioButton* kind = memory_->Kind == TReportKind::ByMonth  ? rbByMonth
                       : memory_->Kind == TReportKind::ByDates ? rbByDate
                                                               : rbByRpt;
  kind->setChecked(true);
  eFromRpt->setText(memory_->FromReport);
  eToReport->setText(memory_->ToReport);
  dtpFrom->setDate(memory_->FromDate);
  dtpToDate->setDate(memory_->ToDate);
  chShortRpt->setChecked(memory_->Short);
  if (!memory_->Month.isEmpty()) eByMonth->SetMonthText(memory_->Month.toStdString());
}

void TfmTypeReport::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  switch (Parameters().Kind) {
    case TReportKind::ByZReports: eFromRpt->setFocus(); break;
    case TReportKind::ByDates: dtpFrom->setFocus(); break;
    case TReportKind::ByMonth: eByMonth->setFocus(); break;
  }
}

void TfmTypeReport::SetPort(const std::string& portName, std::int32_t speed) {
  session_->PortName = portName;
  session_->Speed = speed;
}

void TfmTypeReport::SetEcr(std::int32_t ecr) { session_->EcrNumber = static_cast<std::uint8_t>(ecr); }

TReportParameters TfmTypeReport::Parameters() const {
  TReportParameters parameters;
  parameters.Kind = rbByMonth->isChecked() ? TReportKind::ByMonth
                    : rbByDate->isChecked() ? TReportKind::ByDates
                                            : TReportKind::ByZReports;
  parameters.Short = chShortRpt->isChecked();
  parameters.FromReport = eFromRpt->text().toStdString();
  parameters.ToReport = eToReport->text().toStdString();
  parameters.FromDate = ToDate(dtpFrom->date());
  parameters.ToDate = ToDate(dtpToDate->date());
  parameters.MonthText = eByMonth->MonthText();
  return parameters;
}

void TfmTypeReport::rbByRptClick() {
  const TReportInputsEnabled enabled = InputsEnabledFor(Parameters().Kind);
  eByMonth->setEnabled(enabled.Month);
  dtpFrom->setEnabled(enabled.Dates);
  dtpToDate->setEnabled(enabled.Dates);
  eFromRpt->setEnabled(enabled.Numbers);
  eToReport->setEnabled(enabled.Numbers);
}

QWidget* TfmTypeReport::InputWidget(TReportInput input) const {
  switch (input) {
    case TReportInput::FromReport: return eFromRpt;
    case TReportInput::ToReport: return eToReport;
    case TReportInput::FromDate: return dtpFrom;
    case TReportInput::ByMonth: return eByMonth;
  }
  return nullptr;
}

void TfmTypeReport::btnReportClick() {
  if (starting_) return;
  const TReportParameters parameters = Parameters();
  if (const std::optional<TReportInputError> error = CheckReportInput(parameters, messages_)) {
    // An input mistake: a warning, not an error.
    app::ui::AppMessageBox(this, QString::fromStdString(error->Text), app::ui::kMsgWarning, 0);
    InputWidget(error->Focus)->setFocus();
    return;
  }
  // Feedback from the click on: taking the ECR, the report command and
  // its confirmation can take seconds with a wrong speed or a silent ECR.
  ShowSessionProgress();
  startCancelled_->store(false);
  starting_ = true;
  const unsigned start = ++starts_;
  starter_ = std::thread([this, start, parameters] {
    bool running = false;
    std::exception_ptr failure;
    try {
      running = session_->Start(parameters) && session_->Running();
    } catch (...) {
      failure = std::current_exception();
    }
    dispatcher_.Post([this, start, running, failure] { StartEnded(start, running, failure); });
  });
}

void TfmTypeReport::StartEnded(unsigned start, bool running, std::exception_ptr failure) {
  if (start != starts_) return;  // abandoned when the dialog closed
  JoinStarter();
  if (startCancelled_->load()) {
    // Cancelled while it ran: a port that opened meanwhile is closed
    // again, and a failure that the cancel caused is no news.
    session_->FreeServer();
    return;
  }
  if (failure) {
    CloseSessionProgress();
    app::ui::RunCommand([&failure] { std::rethrow_exception(failure); });
    return;
  }
  if (!running) CloseSessionProgress();
}

void TfmTypeReport::JoinStarter() {
  if (starter_.joinable()) starter_.join();
  starting_ = false;
}

void TfmTypeReport::AbandonStart() {
  startCancelled_->store(true);
  JoinStarter();
  ++starts_;  // its news, still on its way, is dropped
}

void TfmTypeReport::ShowSessionProgress() {
  sessionProgress_ = std::make_unique<reader::ui::TSmallProgressForm>(this);
  sessionProgress_->StaysWithoutThread = true;
  sessionProgress_->setWindowTitle(windowTitle());
  sessionProgress_->eStat->setText(
      QString(SessionProgressText).arg(QString::fromStdString(session_->PortName), QString::number(session_->Speed)));
  // Cancel (or the close box, or Escape) ends the session; the dialog stays.
  connect(sessionProgress_.get(), &QDialog::rejected, this, [this] {
    if (starting_) {
      // The start ends within moments (an opening line looks at the flag
      // every 50 ms); what it made is freed when it has returned.
      startCancelled_->store(true);
    } else {
      session_->FreeServer();
    }
    CloseSessionProgress();
  });
  sessionProgress_->open();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfmTypeReport::CloseSessionProgress() {
  if (!sessionProgress_) return;
  // Deleted later: this may run in the window's own signal.
  sessionProgress_->hide();
  sessionProgress_.release()->deleteLater();
}

void TfmTypeReport::SessionFinished(TReportSessionEnd end, const std::string& message) {
  // Cancelled while its start had not yet returned: the cancel holds,
  // whatever the ECR answered meanwhile (the start's end frees the port).
  if (starting_ && startCancelled_->load()) return;
  CloseSessionProgress();
  switch (end) {
    case TReportSessionEnd::Accepted:
      if (memory_ != nullptr) {
        *memory_ = {true,
                    Parameters().Kind,
                    eFromRpt->text(),
                    eToReport->text(),
                    dtpFrom->date(),
                    dtpToDate->date(),
                    chShortRpt->isChecked(),
                    QString::fromStdString(eByMonth->MonthText())};
      }
      accept();
      break;
    case TReportSessionEnd::NoReports:
    case TReportSessionEnd::EcrStillSending:
      app::ui::ShowErrorMessage(QString::fromStdString(message));
      break;
    case TReportSessionEnd::NoResponse: {
      // What was tried, and what to do next. A message of the serial device
      // server (it closed the connection) says it all; over raw TCP a
      // silent ECR can be a speed that does not match the server's line.
      QString text = QString::fromStdString(message);
      if (message == messages_.NoResponseFromECR) {
        const std::string overTcp = link::NoAnswerHint(session_->PortName, session_->Speed);
        text += QLatin1Char('\n') +
                (overTcp.empty() ? QString(NoResponseHintText)
                                       .arg(QString::fromStdString(session_->PortName), QString::number(session_->Speed))
                                 : QString::fromStdString(overTcp));
      }
      app::ui::AppMessageBox(this, text, app::ui::kMsgError, 0);
      break;
    }
  }
}

bool TfmTypeReport::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == eFromRpt || watched == eToReport) && event->type() == QEvent::KeyPress) {
    // eFromRptKeyPress: a typed character other than a digit is dropped,
    // and so are the key combinations that paste. Backspace, Delete, the
    // cursor keys and the dialog's keys (Tab, Enter, Escape) pass.
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste)) return true;
    const QString typed = key->text();
    if (!typed.isEmpty() && typed.at(0).isPrint()) {
      const QChar c = typed.at(0);
      return c.unicode() >= 0x80 || !IsReportNumberKey(static_cast<char>(c.unicode()));
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfmTypeReport::done(int result) {
  CloseSessionProgress();
  AbandonStart();
  session_->FreeServer();
  QDialog::done(result);
}

}  // namespace tallyra::report::ui
