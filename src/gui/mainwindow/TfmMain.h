// The main window: tool bar, menu and actions for reading, saving,
// burning and printing the fiscal-memory report, the report lines in
// lbResult (fixed-pitch font) and the status bar with port, speed and the
// report's file name. Its logic lives in the core (TBaseFormCore,
// DecodeReportStream, SaveReportLines, the burn flow); the window shows
// state and passes clicks on.
//
// Threads: the recorder search (xorriso, which may take seconds with real
// drives) runs in a thread of its own from the window's creation; its
// answer comes back as a queued call, and only then do the burn button and
// menu item appear. A burn runs in the shell burner's thread under the
// modal burn progress window; its progress and end come back the same way.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/ReportLines.h"
#include "burn/TCDBurnService.h"
#include "burn/TComponentOwner.h"
#include "gui/dialogs/TfmTypeReport.h"
#include "gui/mainwindow/TfmBaseForm.h"
#include "gui/widgets/TQtDispatcher.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPrinter;
class QStatusBar;
class QToolButton;

namespace tallyra::burn {
class TPrivateTempFolder;
}
namespace tallyra::burn::cdburner {
class TCDBurner;
}
namespace tallyra::burn::ui {
class TBurnProgressForm;
}

namespace tallyra::app::ui {

struct TfmMainSetup {
  /// The settings file; empty: beside the program.
  std::string SettingsFileName;
  /// The burning service (tests name a program that is not there, so that
  /// no burner is found).
  burn::TBurnServiceOptions BurnOptions;
};

class TfmMain final : public TfmBaseForm, public burn::TComponentOwner {
  Q_OBJECT

 public:
  static constexpr const char* kSection = "fmMain";

  explicit TfmMain(TfmMainSetup setup = {});
  ~TfmMain() override;

  // Controls, named as their components.
  QWidget* Panel2;
  QToolButton* SpeedButton1;
  QToolButton* btnSave;
  QToolButton* btnBurnCD;
  QToolButton* btnPrint;
  QToolButton* btnExit;
  QListWidget* lbResult;
  QStatusBar* StBar;
  QLabel* StBarPanel0;  ///< serial port and speed
  QLabel* StBarPanel1;  ///< the report's file name
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* ReadFmfromECR1;
  QAction* Savethereportinfile1;
  QAction* BurnthereportinCD1;
  QAction* Printreport1;
  QAction* Exit1;
  QMenu* Settings1;
  QAction* Serialport1;
  QMenu* Help1;
  QAction* About1;
  QAction* acReadFM;
  QAction* acSave;
  QAction* acPrint;
  QAction* acBurn;

  /// The current report's file name (code page 1250); empty at start.
  std::string ReportFileName;
  /// " already exists. Do you want to replace it?" (key FILE_EXSIST).
  std::string FileExistsText;
  /// STR_SERIAL_PORT + " %s", STR_SPEED + " %d".
  std::string PortStatusFormat;
  std::string SpeedStatusFormat;
  /// STR_FILE_NAME + " %s": the status text with the report's file name
  /// (UTF-8), "File name: %s" without a strings file.
  std::string FileNameStatusFormat;
  /// The messages after a burn (keys BURN_DONE with %1 the file and %2
  /// the device, BURN_FAILED with %1 the reason, BURN_CANCELLED). Only
  /// "%1" and "%2" are filled; any other "%" is shown as it is.
  QString BurnDoneText;
  QString BurnFailedText;
  QString BurnCancelledText;
  /// The question before a report that was never saved goes (key
  /// UNSAVED_REPORT, %1 the report's file name): Save / Discard / Cancel.
  QString UnsavedReportText;
  /// Added under "Invalid check sum !" when the sum holds with the other
  /// size (key CHECKSUM_OTHER_SIZE, %1 that size).
  QString CheckSumOtherSizeText;
  /// Status texts after a read that brought no new report (keys
  /// READ_CANCELLED, READ_FAILED, REPORT_KEPT: %1 which, %2 the report
  /// still shown, %3 when it was read) and the line added when the ECR sent
  /// nothing (NOTHING_RECEIVED: %1 the port, %2 the speed).
  QString ReadCancelledText;
  QString ReadFailedText;
  QString ReportKeptText;
  QString NothingReceivedText;
  /// The status after a save (key SAVED, %1 the file written).
  QString SavedText;
  /// The printed page's number in its header (key PRINT_PAGE, %1 of %2).
  QString PrintPageText;
  /// When the report on screen was read (decoded).
  const QDateTime& ReportReadAt() const { return reportReadAt_; }
  /// The report file last staged for the shell burner: in a private
  /// temporary folder, removed when the burn has ended.
  std::string BurnFileName;

  /// True once the recorder search has answered (the burn button then
  /// shows when a recorder was found).
  bool BurnerChecked() const { return burnerChecked_; }

  /// The report lines in code page 1250: what lbResult shows, saves and
  /// prints.
  const TReportLines& ReportLines() const { return lines_; }

  /// True while the report on screen has not been saved since it was read.
  bool ReportUnsaved() const { return reportUnsaved_; }
  /// Asks Save / Discard / Cancel when the report on screen was never
  /// saved; true when it may go (saved now, or discarded).
  bool ConfirmReportMayGo();

  /// Uses `port` for this run (the simulated ECR): the status bar shows
  /// it; the settings file is not changed (only confirming the serial
  /// port dialog writes it, as always).
  void UseSessionPort(const std::string& port);

  // Seams for the tests; by default the real dialogs.
  /// Shows the print dialog for `printer`; true when confirmed.
  std::function<bool(QPrinter& printer)> ExecPrintDialog;
  /// Shows the folder choice dialog; the chosen folder, or nothing.
  std::function<std::optional<QString>()> ChooseFolder;

  void DecodeReport(reader::TMemoryStream& stream) override;
  /// Prints `lines` on `printer`, one line each, in the fixed-pitch font,
  /// a new page when a page is full. "Error Printing text." when the
  /// printer fails. An empty list prints an empty job.
  void PrintLines(QPrinter& printer, const TReportLines& lines);

  // Event handlers.
  void acReadFMExecute();
  void acSaveExecute();
  void acPrintExecute();
  void Serialport1Click();
  void About1Click();
  void Exit1Click() { close(); }
  void btnExitClick() { close(); }
  void BurnWithShellBurner();
  void CDBurnerBurnDone(std::int32_t result);

  // burn::TComponentOwner: the owner of the shell burner.
  bool IsForm() const override { return true; }
  std::intptr_t WindowHandle() const override;

 protected:
  /// Exit and the close box ask first when the report was never saved.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  /// `message` of a failed read, with a line on what to do next: the
  /// other check sum size when the sum holds with it, the port and speed
  /// when nothing arrived.
  std::string ExplainReadError(const std::string& message) const;
  /// The status bar after a read that brought no new report: `what`, and
  /// the report still shown with the time it was read.
  void ShowReportKept(const QString& what);
  /// The save command; true when the report was written.
  bool SaveReport();
  void FormCreate(TfmMainSetup& setup);
  void LoadStrings();
  /// Starts the recorder search in its own thread.
  void SetupBurner(const burn::TBurnServiceOptions& options);
  /// Takes the search's answer, in the GUI thread.
  void BurnerFound(std::unique_ptr<burn::cdburner::TCDBurner> burner);
  void ShowBurnResult(std::int32_t result);
  /// Runs the report dialog; true when the ECR accepted the report.
  bool RunReportDialog();
  std::optional<QString> RunFolderDialog();
  void ShowReport(const std::string& fileName, TReportLines lines);
  void SetPortStatus(const std::string& text);

  /// Runs the burn thread's and the recorder search's news in the GUI
  /// thread. Declared before the burner, which posts to it until it goes.
  TQtDispatcher dispatcher_{this};
  TReportLines lines_;
  /// The report's bytes as the ECR sent them (data and sum): its raw copy
  /// NAME.bin, saved and burnt beside NAME.txt.
  std::string rawBytes_;
  bool burnAvailable_ = false;
  bool reportUnsaved_ = false;
  QDateTime reportReadAt_;
  /// The folder the last save went to; the folder dialog opens there.
  QString lastFolder_;
  /// The report asked for last, for the next report dialog.
  report::ui::TReportInputMemory reportInput_;
  bool burnerChecked_ = false;
  std::unique_ptr<burn::cdburner::TCDBurner> CDBurner;
  /// The running burn: its staging folder, its window, its outcome.
  std::unique_ptr<burn::TPrivateTempFolder> burnFolder_;
  burn::ui::TBurnProgressForm* burnForm_ = nullptr;
  std::optional<std::int32_t> burnResult_;
  /// The recorder search; joined when the window goes.
  std::thread burnerSearch_;
};

}  // namespace tallyra::app::ui
