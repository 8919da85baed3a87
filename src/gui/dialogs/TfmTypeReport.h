// The report dialog: which fiscal-memory report the ECR is to send (a range
// of Z reports, a range of dates or one month, full or short), and the
// session that asks the ECR for it through an ECR server of the dialog's
// own. The main window runs it so:
//
//   TfmTypeReport dialog;
//   dialog.SetPort(settings.ComPort, settings.Speed);
//   dialog.exec();
//   if (dialog.ReportAccepted()) ... read the report bytes ...
//
// The dialog closes with Accepted once the ECR accepted the report and
// the port is free again. Messages go through AppMessageBox and the
// general error display; the session's end arrives as a queued call in
// the GUI thread.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "gui/widgets/TQtDispatcher.h"
#include "report/ReportParameters.h"
#include "report/TReportSession.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tallyra::reader::ui {
class TSmallProgressForm;
}

namespace tallyra::report::ui {

/// What the report dialog remembers of the last report asked for (the
/// main window keeps it, and the settings file across runs): the kind, the
/// numbers, the dates, the month and the short flag.
struct TReportInputMemory {
  bool Filled = false;
  TReportKind Kind = TReportKind::ByZReports;
  QString FromReport;
  QString ToReport;
  QDate FromDate;
  QDate ToDate;
  bool Short = false;
  /// The month edit's text, "MM.YYYY" with blanks; empty: not remembered.
  QString Month;
};

/// The memory of a report kept in the settings file (LastReportSettings.h).
TReportInputMemory MemoryOf(const TReportParameters& parameters);
/// The report a filled memory holds, for the settings file.
TReportParameters ParametersOf(const TReportInputMemory& memory);

class TDatePicker;
class TMonthMaskEdit;

class TfmTypeReport final : public QDialog {
  Q_OBJECT

 public:
  /// Builds the controls in their start state (by Z reports, both dates
  /// today) and reads the texts of section "fmTypeReport" of
  /// "Strings.ini". `setup` is handed to the session (tests shorten its
  /// waits; the product keeps the defaults).
  explicit TfmTypeReport(QWidget* parent = nullptr, TReportSessionSetup setup = {});
  /// FormDestroy: frees the ECR server of a session still running.
  ~TfmTypeReport() override;

  /// Fills the inputs from `memory` (when it holds a report asked for
  /// before) and stores them there when the ECR accepts a report.
  void UseMemory(TReportInputMemory* memory);

  /// The port and speed of the session's ECR server; set before exec().
  void SetPort(const std::string& portName, std::int32_t speed);
  /// The logical number of the ECR the session asks (1 to 99; default 1).
  void SetEcr(std::int32_t ecr);
  /// True when the ECR accepted the report in the last session.
  bool ReportAccepted() const { return session_->ReportAccepted(); }
  /// True while the dialog holds an ECR server (a session runs, or a
  /// failed one keeps it until the dialog closes).
  bool HoldsServer() const { return session_->HoldsServer(); }

  /// What the controls say now.
  TReportParameters Parameters() const;
  /// The message texts read from "Strings.ini".
  const TReportMessages& Messages() const { return messages_; }
  /// Said when a typed date does not exist (key NotCorrectDate): %1 the
  /// field's label, %2 the refused text.
  QString NotCorrectDateText;
  /// The progress window's text while the ECR is asked (key
  /// SESSION_PROGRESS, %1 the port, %2 the speed).
  QString SessionProgressText;
  /// Added under "No response from the ECR!" (key NoResponseHint, %1 the
  /// port, %2 the speed).
  QString NoResponseHintText;

  /// The progress window of the session with the ECR: shown from the
  /// click on until the session ends; its Cancel ends the session. Null
  /// when no session runs.
  reader::ui::TSmallProgressForm* SessionProgress() const { return sessionProgress_.get(); }

  /// Checks the input (message and focus at the first failure), then
  /// starts the session in a thread of its own, so that the window stays
  /// alive and Cancel reaches the line's opening (a serial device server
  /// can take seconds to answer); its errors are shown by the general
  /// error display. Does nothing while the last start still runs.
  void btnReportClick();
  /// True from the click until the session's start has returned.
  bool Starting() const { return starting_; }
  /// Enables the inputs of the checked kind.
  void rbByRptClick();

  QRadioButton* rbByMonth = nullptr;
  TMonthMaskEdit* eByMonth = nullptr;
  QRadioButton* rbByDate = nullptr;
  QLabel* lblFromDate = nullptr;
  TDatePicker* dtpFrom = nullptr;
  QLabel* lblToDate = nullptr;
  TDatePicker* dtpToDate = nullptr;
  QRadioButton* rbByRpt = nullptr;
  QLabel* lblFromZRpt = nullptr;
  QLineEdit* eFromRpt = nullptr;
  QLabel* lblToRpt = nullptr;
  QLineEdit* eToReport = nullptr;
  QCheckBox* chShortRpt = nullptr;
  QPushButton* btnReport = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  /// The first input of the checked kind takes the focus.
  void showEvent(QShowEvent* event) override;
  /// The key filter of the Z-report edits.
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Closing ends a session still running: its server is freed and the
  /// port closed before the caller goes on.
  void done(int result) override;

 private:
  void FormCreate();
  /// The session's end, in the GUI thread ("message 1025", the time-out).
  void SessionFinished(TReportSessionEnd end, const std::string& message);
  QWidget* InputWidget(TReportInput input) const;
  /// A typed date was refused: the message names the field.
  void DateRefused(TDatePicker* picker, const QLabel* label, const QString& refused);
  void ShowSessionProgress();
  void CloseSessionProgress();
  /// Back in the GUI thread when start number `start` has returned: shows
  /// its error, or frees what it made when it was cancelled meanwhile.
  void StartEnded(unsigned start, bool running, std::exception_ptr failure);
  /// Waits for the start's thread (cut short by startCancelled_).
  void JoinStarter();
  /// Cancels a start still running and waits for it; what it made is
  /// freed by the caller.
  void AbandonStart();

  app::ui::TQtDispatcher dispatcher_{this};
  TReportMessages messages_;
  /// Set by Cancel and by closing while the start runs; the session's line
  /// asks it while it opens. Shared with that line's limits.
  std::shared_ptr<std::atomic<bool>> startCancelled_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<TReportSession> session_;
  std::thread starter_;
  bool starting_ = false;
  unsigned starts_ = 0;
  std::unique_ptr<reader::ui::TSmallProgressForm> sessionProgress_;
  TReportInputMemory* memory_ = nullptr;
};

}  // namespace tallyra::report::ui
