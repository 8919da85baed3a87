// A whole read through the main window against the simulated ECR: the
// read command, the report dialog (Z reports 1 to 10), the session, the
// progress window, the report bytes and the decoded lines, as
// "tallyra --simulated-ecr" runs it; and a read
// cancelled in the progress window.
//
// With TALLYRA_SCREENSHOT set to a file name, the main window after the
// read is saved there as a picture; with TALLYRA_SCREENSHOT_DIR set to a
// folder, the report dialog and the progress window during a read are
// saved there (see README).
#include <QRadioButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QApplication>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/ReportDecoding.h"
#include "common/CurrentDirGuard.h"
#include "common/TempDir.h"
#include "gui/GuiTestKit.h"
#include "gui/dialogs/TfmTypeReport.h"
#include "gui/mainwindow/SimulatedEcr.h"
#include "gui/mainwindow/TfmMain.h"
#include "gui/progress/TSmallProgressForm.h"
#include "i18n/CodePage1250.h"
#include "reader/TReadBytesPL.h"
#include "sim/TSimEcr.h"

using namespace tallyra;
using app::ui::TfmMain;
using reader::ui::TSmallProgressForm;
using report::ui::TfmTypeReport;
using testing::TMessageRecorder;
using testing::TProgramFolder;
using testing::WhenModal;

namespace {

app::ui::TfmMainSetup NoBurner(const TProgramFolder& program) {
  app::ui::TfmMainSetup setup;
  setup.BurnOptions.stagingFolder = program.File("staging");
  setup.BurnOptions.program = program.File("no-burning-program");
  return setup;
}

// Saves `widget` as <TALLYRA_SCREENSHOT_DIR>/<name>.png when that is set.
void Screenshot(QWidget* widget, const char* name) {
  const QByteArray folder = qgetenv("TALLYRA_SCREENSHOT_DIR");
  if (!folder.isEmpty()) widget->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// Answers the report dialog: Z reports `from` to `to`, then btnReport.
// The dialog's title goes to `title` when one is given.
void AskForZReports(const QString& from, const QString& to, QString* title = nullptr) {
  WhenModal<TfmTypeReport>([from, to, title](TfmTypeReport* dialog) {
    if (title != nullptr) *title = dialog->windowTitle();
    QTest::keyClicks(dialog->eFromRpt, from);
    QTest::keyClicks(dialog->eToReport, to);
    Screenshot(dialog, "report-dialog");
    dialog->btnReport->click();
  });
}

// Runs `act` on the read's progress window, passing over the one that the
// report dialog shows while it asks the ECR (that one has no thread).
void WhenReadProgress(std::function<void(TSmallProgressForm*)> act) {
  WhenModal<TSmallProgressForm>([act](TSmallProgressForm* form) {
    if (form->Thread != nullptr) {
      act(form);
      return;
    }
    QObject::connect(form, &QObject::destroyed, qApp, [act] { WhenReadProgress(act); });
  });
}

QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// Shows `text` as the report read before, saved (so a new read replaces
// it without a question).
void ShowSavedEarlierReport(TfmMain& window, const std::string& text, const testing::TempDir& folder) {
  reader::TMemoryStream earlier(text);
  window.DecodeReport(earlier);
  window.ChooseFolder = [&folder] { return std::optional<QString>(QString::fromStdString(folder.Path().string())); };
  window.acSave->trigger();
  QVERIFY(!window.ReportUnsaved());
}

// `window` reads from `ecr`, and shows a saved earlier report.
void UseWithEarlierReport(TfmMain& window, const sim::TSimEcr& ecr, const testing::TempDir& saved) {
  window.UseSessionPort(ecr.PortPath());
  ShowSavedEarlierReport(window, "EARLIER\r\nKEPT LINE\r\nEND\r\n", saved);
}

// Waits until the read's progress window counts the bytes that come.
bool BytesComing(const TSmallProgressForm* form) {
  return testing::WaitUntil([form] { return form->eStat->text().startsWith(QStringLiteral("Read bytes ")); });
}

// An ECR with 4-byte sums that sends its report (the sample unless
// `report` is given) at the pace of a 1200 baud line.
sim::TSimOptions PacedAt1200(std::string report = {}) {
  sim::TSimOptions options;
  options.checkSumSize = 4;
  options.baud = 1200;
  options.paceReport = true;
  if (!report.empty()) options.reportData = std::move(report);
  return options;
}

// What the simulated ECR's sample report decodes to.
app::TDecodedReport SampleReport() {
  app::TDecodedReport report;
  app::DecodeReportStream(sim::SampleReportData(), report);
  return report;
}

}  // namespace

class TfmMainReadTest : public QObject {
  Q_OBJECT

 private slots:
  void aReadThroughTheWindowWithTheSimulatedEcrShowsTheReport() {
    TProgramFolder program;
    TfmMain window(NoBurner(program));
    const std::unique_ptr<sim::TSimEcr> simulator = app::ui::StartSimulatedEcr(window);
    sim::TSimEcr& ecr = *simulator;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.StBarPanel0->text(),
             QStringLiteral("Serial port:  %1 Speed:  38400").arg(QString::fromStdString(ecr.PortPath())));

    TMessageRecorder messages;
    bool progressShown = false;
    QString dialogTitle;
    QString progressTitle;
    bool readDisabled = false;
    WhenModal<TfmTypeReport>([&](TfmTypeReport*) {
      // No second read while this one runs.
      readDisabled = !window.acReadFM->isEnabled() && !window.SpeedButton1->isEnabled() &&
                     !window.ReadFmfromECR1->isEnabled();
    });
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"), &dialogTitle);
    WhenModal<TSmallProgressForm>([&](TSmallProgressForm* form) {
      progressShown = true;
      progressTitle = form->windowTitle();
    });
    window.acReadFM->trigger();

    QCOMPARE(messages.Texts(), QStringList());
    QVERIFY(progressShown);
    QVERIFY(readDisabled);
    QVERIFY(window.acReadFM->isEnabled());
    // Both windows carry the program's title, not an empty one.
    QCOMPARE(dialogTitle, QStringLiteral("Tallyra v1.2.3"));
    QCOMPARE(progressTitle, QStringLiteral("Tallyra v1.2.3"));
    const app::TDecodedReport expected = SampleReport();
    QStringList expectedItems;
    for (const std::string_view line : expected.Lines) expectedItems << QString::fromStdString(i18n::Cp1250ToUtf8(line));
    QCOMPARE(Items(window.lbResult), expectedItems);
    QVERIFY(expectedItems.contains(QStringLiteral("      RAPORT OKRESOWY PEŁNY      ")));
    QCOMPARE(window.ReportFileName, expected.ReportFileName);
    QCOMPARE(window.StBarPanel1->text(), QStringLiteral("File name: FM-REPORT-000123-Z0012-0040.txt"));
    QVERIFY(window.acSave->isEnabled());
    QVERIFY(window.acPrint->isEnabled());
    // The ECR was asked for the full report of Z reports 1 to 10.
    bool asked = false;
    for (const sim::TSimEvent& block : ecr.Events(sim::TSimEventKind::Block)) {
      if (block.text.find("16;1;0;1;10;") != std::string::npos) asked = true;
    }
    QVERIFY(asked);
    // The simulated port is not saved; the report asked for is, and the
    // next run's report dialog opens with it.
    const std::string settings = testing::TempDir::Read(program.SettingsFile());
    QVERIFY2(settings.find("COM=") == std::string::npos && settings.find("Speed=") == std::string::npos,
             settings.c_str());
    QVERIFY2(settings.find("[LastReport]") != std::string::npos, settings.c_str());
    {
      TfmMain nextRun(NoBurner(program));
      QString from, to;
      bool byReports = false;
      WhenModal<TfmTypeReport>([&](TfmTypeReport* dialog) {
        from = dialog->eFromRpt->text();
        to = dialog->eToReport->text();
        byReports = dialog->rbByRpt->isChecked();
        dialog->reject();
      });
      nextRun.acReadFM->trigger();
      QCOMPARE(from, QStringLiteral("1"));
      QCOMPARE(to, QStringLiteral("10"));
      QVERIFY(byReports);
    }

    // The save keeps the bytes that came as its raw copy: those of
    // "Fiscal.bin", which the read wrote into the current folder.
    testing::TempDir saved;
    window.ChooseFolder = [&saved] { return std::optional<QString>(QString::fromStdString(saved.Path().string())); };
    window.acSave->trigger();
    const std::string fiscal = testing::TempDir::Read(reader::TReadBytesPL::kFiscalFileName);
    QCOMPARE(fiscal.size(), sim::SampleReportData().size() + static_cast<std::size_t>(window.CheckSumSize));
    QCOMPARE(testing::TempDir::Read(saved.File("FM-REPORT-000123-Z0012-0040.bin")), fiscal);

    if (const QByteArray shot = qgetenv("TALLYRA_SCREENSHOT"); !shot.isEmpty()) {
      QVERIFY(window.grab().save(QString::fromLocal8Bit(shot)));
    }
  }

  void aReadCancelledInTheProgressWindowKeepsTheListAsItWas() {
    TProgramFolder program;
    // The report trickles in at 1200 baud: several seconds for the whole.
    sim::TSimEcr ecr(PacedAt1200());
    TfmMain window(NoBurner(program));
    testing::TempDir saved;
    UseWithEarlierReport(window, ecr, saved);

    TMessageRecorder messages;
    QString status;
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"));
    WhenReadProgress([&status](TSmallProgressForm* form) {
      QVERIFY(BytesComing(form));
      status = form->eStat->text();
      Screenshot(form, "read-progress");
      form->btnCancel->click();
    });
    window.acReadFM->trigger();

    QVERIFY2(status == QStringLiteral("Wait for start of communication with ECR") ||
                 status.startsWith(QStringLiteral("Read bytes ")),
             qPrintable(status));
    QVERIFY(window.Interrupted);
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(Items(window.lbResult), QStringList{QStringLiteral("KEPT LINE")});
    // The status bar says that the read brought nothing and which report
    // is still shown.
    QCOMPARE(window.StBarPanel1->text(),
             QStringLiteral("Read cancelled. Still shown: EARLIER.txt, read %1")
                 .arg(window.ReportReadAt().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
  }

  // Cancel pressed as the read ends (bytes in, "Fiscal.bin" written, sum
  // checked): the window shows either the read's report, when its sum was
  // good, or nothing new; never the bytes of a read whose error the cancel
  // dropped. The step hook presses Cancel in the progress window and holds
  // the reader until the cancel has reached it.
  void aCancelAtTheReadsEndNeverShowsAnUncheckedReport_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("goodSum");
    QTest::newRow("received, good sum") << static_cast<int>(reader::TReadStep::Received) << true;
    QTest::newRow("received, wrong sum") << static_cast<int>(reader::TReadStep::Received) << false;
    QTest::newRow("Fiscal.bin written, good sum") << static_cast<int>(reader::TReadStep::FiscalFileSaved) << true;
    QTest::newRow("Fiscal.bin written, wrong sum") << static_cast<int>(reader::TReadStep::FiscalFileSaved) << false;
    QTest::newRow("sum checked") << static_cast<int>(reader::TReadStep::SumChecked) << true;
  }
  void aCancelAtTheReadsEndNeverShowsAnUncheckedReport() {
    QFETCH(int, step);
    QFETCH(bool, goodSum);
    TProgramFolder program;
    sim::TSimOptions options;
    options.checkSumSize = 4;
    sim::TSimEcr ecr(options);
    ecr.SetWrongStreamSum(!goodSum);
    TfmMain window(NoBurner(program));
    testing::TempDir saved;
    UseWithEarlierReport(window, ecr, saved);

    bool cancelReached = false;
    window.ReadStepHook = [&](reader::TReadStep at, const reader::TReadBytesPL& reader) {
      if (static_cast<int>(at) != step) return;
      QMetaObject::invokeMethod(
          qApp,
          [] {
            if (auto* form = qobject_cast<TSmallProgressForm*>(QApplication::activeModalWidget())) {
              form->btnCancel->click();
            }
          },
          Qt::QueuedConnection);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!reader.Terminated() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      cancelReached = reader.Terminated();
    };
    TMessageRecorder messages;
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"));
    window.acReadFM->trigger();

    QVERIFY(cancelReached);
    QCOMPARE(messages.Texts(), QStringList());
    if (goodSum) {
      QVERIFY(!window.Interrupted);
      QCOMPARE(window.ReportFileName, SampleReport().ReportFileName);
    } else {
      QVERIFY(window.Interrupted);
      QCOMPARE(Items(window.lbResult), QStringList{QStringLiteral("KEPT LINE")});
      QVERIFY2(window.StBarPanel1->text().startsWith(QStringLiteral("Read cancelled. Still shown: EARLIER.txt, read ")),
               qPrintable(window.StBarPanel1->text()));
    }
  }

  // A sum that fails with the chosen size but holds with the other says
  // so, and where to choose it; a sum that is simply wrong does not.
  void aWrongSumNamesTheOtherSizeWhenThatHolds_data() {
    QTest::addColumn<int>("ecrSize");
    QTest::addColumn<int>("chosenSize");
    QTest::addColumn<bool>("wrongSum");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Invalid check sum !");
    QTest::newRow("ECR sends 2, 4 chosen")
        << 2 << 4 << false
        << invalid + "\nThe sum holds with 2-byte sums: choose 2 under Settings > Serial port... (Check sum).";
    QTest::newRow("wrong sum") << 4 << 4 << true << invalid;
  }
  void aWrongSumNamesTheOtherSizeWhenThatHolds() {
    QFETCH(int, ecrSize);
    QFETCH(int, chosenSize);
    QFETCH(bool, wrongSum);
    QFETCH(QString, message);
    TProgramFolder program;
    sim::TSimOptions options;
    options.checkSumSize = ecrSize;
    sim::TSimEcr ecr(options);
    ecr.SetWrongStreamSum(wrongSum);
    TfmMain window(NoBurner(program));
    window.CheckSumSize = chosenSize;
    window.UseSessionPort(ecr.PortPath());
    TMessageRecorder messages;
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"));
    window.acReadFM->trigger();
    QCOMPARE(messages.Texts(), QStringList{message});
    QCOMPARE(window.lbResult->count(), 0);
    QCOMPARE(window.StBarPanel1->text(), QStringLiteral("Read failed."));
  }

  // The ECR accepts the report but sends nothing: "Not enough bytes !"
  // says that nothing arrived, on which port and at which speed.
  void aReadWhereNothingArrivesSaysTheEcrSentNothing() {
    TProgramFolder program;
    sim::TSimOptions options;
    options.reportStart = sim::TSimReportStart::AfterDelay;
    options.reportDelayMs = 60000;
    sim::TSimEcr ecr(options);
    TfmMain window(NoBurner(program));
    window.ReadLimits.FirstByte = std::chrono::milliseconds(300);
    window.UseSessionPort(ecr.PortPath());
    TMessageRecorder messages;
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"));
    window.acReadFM->trigger();
    QCOMPARE(messages.Texts(),
             QStringList{QStringLiteral("Not enough bytes !\nThe ECR sent nothing on %1 at 38400 baud. Check the cable "
                                        "and the speed, or let Find ECR under Settings > Serial port... look for it.")
                             .arg(QString::fromStdString(ecr.PortPath()))});
  }

  // The read asks the ECR of the settings: with ECRs 1 and 7 on the line,
  // ECR 7's report is shown, and no take goes to another ECR. The
  // simulated ECR of a demo answers as that ECR too.
  void aReadAsksTheEcrOfTheSettings() {
    TProgramFolder program;
    sim::TSimOptions options;
    sim::TSimEcrOnLine seven;
    seven.logicalNumber = 7;
    seven.reportData = "FM-REPORT-SEVEN\r\nLINE OF ECR 7\r\nEND\r\n";
    options.moreEcrs = {seven};
    options.checkSumSize = 4;
    sim::TSimEcr ecr(options);
    TfmMain window(NoBurner(program));
    window.Ecr = 7;
    window.UseSessionPort(ecr.PortPath());
    TMessageRecorder messages;
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"));
    window.acReadFM->trigger();
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(Items(window.lbResult), QStringList{QStringLiteral("LINE OF ECR 7")});
    QCOMPARE(window.ReportFileName, std::string("FM-REPORT-SEVEN.txt"));
    for (const sim::TSimEvent& take : ecr.Events(sim::TSimEventKind::Take)) QCOMPARE(take.number, 7);

    TfmMain demoWindow(NoBurner(program));
    demoWindow.Ecr = 7;
    const std::unique_ptr<sim::TSimEcr> demo = app::ui::StartSimulatedEcr(demoWindow);
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"));
    demoWindow.acReadFM->trigger();
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(demoWindow.StBarPanel1->text(), QStringLiteral("File name: FM-REPORT-000123-Z0012-0040.txt"));
  }

  // After Cancel the ECR goes on sending the report: the progress window
  // comes back and says that the read waits for it to finish; a second
  // Cancel leaves that wait at once. The report here takes minutes at
  // 1200 baud, far beyond the test's time.
  void aSecondCancelLeavesTheWaitForTheCancelledReportAtOnce() {
    TProgramFolder program;
    std::string data = "LONG\r\n";
    while (data.size() < 40000) data += "A LINE OF THE REPORT, ONE OF MANY\r\n";
    sim::TSimEcr ecr(PacedAt1200(data + "END\r\n"));
    TfmMain window(NoBurner(program));
    testing::TempDir saved;
    UseWithEarlierReport(window, ecr, saved);

    TMessageRecorder messages;
    QString waiting;
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"));
    WhenReadProgress([&waiting](TSmallProgressForm* form) {
      QVERIFY(BytesComing(form));
      form->btnCancel->click();
      WhenModal<TSmallProgressForm>([&waiting](TSmallProgressForm* again) {
        QVERIFY(testing::WaitUntil([again] {
          return again->eStat->text().startsWith(QStringLiteral("Waiting for the ECR to finish the cancelled report: "));
        }));
        waiting = again->eStat->text();
        Screenshot(again, "read-cancelled-waiting");
        again->btnCancel->click();
      });
    });
    window.acReadFM->trigger();

    QVERIFY2(!waiting.isEmpty(), "the window did not show the wait for the ECR");
    QVERIFY(window.Interrupted);
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(Items(window.lbResult), QStringList{QStringLiteral("KEPT LINE")});
    QVERIFY(window.acReadFM->isEnabled());
  }

  // "Fiscal.bin" cannot be written: the report that arrived is shown all
  // the same, and a warning (box and status bar) names the path and why.
  // A read that fails says it with its error.
  void aRawCopyThatCannotBeWrittenIsAWarningBesideTheReport_data() {
    QTest::addColumn<bool>("goodSum");
    QTest::newRow("good sum") << true;
    QTest::newRow("wrong sum") << false;
  }
  void aRawCopyThatCannotBeWrittenIsAWarningBesideTheReport() {
    QFETCH(bool, goodSum);
    TProgramFolder program;
    testing::TempDir work;
    testing::CurrentDirGuard cwd(work.Path());
    const std::string fiscal = work.Write("Fiscal.bin", "earlier raw copy");
    QCOMPARE(::chmod(fiscal.c_str(), 0444), 0);
    sim::TSimOptions options;
    options.checkSumSize = 4;
    sim::TSimEcr ecr(options);
    ecr.SetWrongStreamSum(!goodSum);
    TfmMain window(NoBurner(program));
    window.UseSessionPort(ecr.PortPath());
    TMessageRecorder messages;
    AskForZReports(QStringLiteral("1"), QStringLiteral("10"));
    window.acReadFM->trigger();

    const QString warning =
        QStringLiteral("Cannot create file \"%1/Fiscal.bin\" (Permission denied); the report has no raw copy.")
            .arg(QString::fromStdString(std::filesystem::current_path().string()));
    QCOMPARE(messages.Messages().size(), std::size_t{1});
    QVERIFY2(messages.Texts().at(0).endsWith(warning), qPrintable(messages.Texts().at(0)));
    if (goodSum) {
      QCOMPARE(messages.Messages().at(0).Kind, app::ui::kMsgWarning);
      QCOMPARE(window.ReportFileName, SampleReport().ReportFileName);
      QVERIFY2(window.StBarPanel1->text().endsWith(warning), qPrintable(window.StBarPanel1->text()));
    } else {
      QVERIFY(messages.Texts().at(0).startsWith(QStringLiteral("Invalid check sum !")));
      QCOMPARE(window.lbResult->count(), 0);
    }
    QCOMPARE(QString::fromStdString(testing::TempDir::Read(fiscal)), QStringLiteral("earlier raw copy"));
    QCOMPARE(::chmod(fiscal.c_str(), 0644), 0);
  }

  void aDialogClosedWithoutAnAcceptedReportReadsNothing() {
    TProgramFolder program;
    sim::TSimEcr ecr;
    TfmMain window(NoBurner(program));
    window.UseSessionPort(ecr.PortPath());
    bool progressShown = false;
    WhenModal<TfmTypeReport>([](TfmTypeReport* dialog) { dialog->btnClose->click(); });
    WhenModal<TSmallProgressForm>([&progressShown](TSmallProgressForm*) { progressShown = true; }, 500);
    window.acReadFM->trigger();
    QTest::qWait(50);
    QVERIFY(!progressShown);
    QCOMPARE(window.lbResult->count(), 0);
    QCOMPARE(ecr.Count(sim::TSimEventKind::Take), 0);
  }
};

QTEST_MAIN(TfmMainReadTest)
#include "TfmMainRead_test.moc"
