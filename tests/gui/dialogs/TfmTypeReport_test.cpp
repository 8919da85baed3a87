// The report dialog: its controls at the start, the kinds enabling their
// inputs, the key filters, the input checks with their messages and focus,
// its texts from "Strings.ini", and sessions against the simulated ECR:
// accepted, no reports, no answer, closed while waiting, a port that
// cannot be opened, and the dialog destroyed during a session.
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "common/Loopback.h"
#include "common/Ser2netServer.h"
#include "gui/GuiTestKit.h"
#include "gui/dialogs/AppMessageBox.h"
#include "gui/dialogs/TfmTypeReport.h"
#include "gui/progress/TSmallProgressForm.h"
#include "gui/widgets/TDatePicker.h"
#include "gui/widgets/TMonthMaskEdit.h"
#include "link/SerialPort.h"
#include "sim/TSimEcr.h"

using namespace std::chrono_literals;
using namespace tallyra::report;
using namespace tallyra::report::ui;
using tallyra::app::ui::kMsgError;
using tallyra::app::ui::SetAppTitle;
using tallyra::sim::TSimEcr;
using tallyra::sim::TSimEventKind;
using tallyra::testing::TMessageRecorder;
using tallyra::testing::TProgramFolder;
using tallyra::testing::WaitUntil;

namespace {

// Waits short enough for a test; the product keeps its own.
TReportSessionSetup QuickSetup() {
  // Only four members are set here, each a wait that would slow a test; the rest of the setup
  // keeps the values the type starts with.
  TReportSessionSetup setup;
  setup.ServerPause = 20ms;
  setup.TimeOutPause = 10ms;
  // Five seconds still leaves a slow machine time to answer. Tests that need a silent ECR to time
  // out lower this to 300ms instead.
  setup.AnswerTimeLimit = 5s;
  setup.Server.DestroyPauseMs = 0;
  return setup;
}

// Opens the path with a new SerialPort. Open returning 0 counts as free, so any other result, such
// as a line still held by the dialog's session, reads as busy.
bool PortIsFree(const std::string& path) {
  tallyra::link::SerialPort port;
  return port.Open(path) == 0;
}

// Checks every Block event the simulator recorded for one whose text equals the whole command. A
// command sent with other field values does not count, and the result is false when no Block event
// was recorded at all.
bool SentBlock(const TSimEcr& ecr, const std::string& text) {
  for (const auto& event : ecr.Events(TSimEventKind::Block)) {
    if (event.text == text) return true;
  }
  return false;
}

}  // namespace

// Each private slot is a QtTest case. initTestCase sets the title that window titles and message
// captions are compared with. cleanup deletes the strings file after every test, so texts written
// by one test never reach the next.
class TypeReportTest : public QObject {
  Q_OBJECT

  // The program's folder: no "Strings.ini" unless a test writes one.
  std::unique_ptr<TProgramFolder> program_;

  // A shown dialog with Z reports 1 to 10 filled in, on the simulator's port.
  struct OnSim {
    // Members are built before this body in declaration order, so the simulator and its port path
    // already exist when SetPort runs. The setup defaults to QuickSetup; a test passes its own to
    // change a single wait.
    explicit OnSim(TReportSessionSetup setup = QuickSetup()) : dialog(nullptr, std::move(setup)) {
      dialog.SetPort(ecr.PortPath(), 9600);
      dialog.show();
      // keyClicks goes through the active window, so the dialog must be active first. On failure
      // QVERIFY returns from the constructor with the Z numbers left empty, and the test is
      // already marked failed.
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      QTest::keyClicks(dialog.eFromRpt, "1");
      QTest::keyClicks(dialog.eToReport, "10");
    }
    // Declared before the dialog, so it is destroyed after it: the dialog's session ends while the
    // simulated port still exists.
    TSimEcr ecr;
    TfmTypeReport dialog;
  };

 private slots:
  void initTestCase() {
    SetAppTitle(QStringLiteral("Tallyra v1.2.3"));
    program_ = std::make_unique<TProgramFolder>();
  }
  // Only the strings file is removed, since no test in this class writes a settings file.
  void cleanup() { std::filesystem::remove(program_->File("Strings.ini")); }
  void cleanupTestCase() { program_.reset(); }

  // Checks the state before any input. Z reports are checked and only the two empty number edits
  // are enabled. Both pickers show today in day.month.year form, and the month edit shows its mask
  // with underscores.
  void startsByZReportsWithTodayAndBuiltInTexts() {
    TfmTypeReport dialog;
    QVERIFY(dialog.rbByRpt->isChecked());
    QVERIFY(!dialog.rbByDate->isChecked() && !dialog.rbByMonth->isChecked());
    QVERIFY(dialog.eFromRpt->isEnabled() && dialog.eToReport->isEnabled());
    QVERIFY(!dialog.dtpFrom->isEnabled() && !dialog.dtpToDate->isEnabled() && !dialog.eByMonth->isEnabled());
    QVERIFY(dialog.eFromRpt->text().isEmpty() && dialog.eToReport->text().isEmpty());
    QCOMPARE(dialog.dtpFrom->date(), QDate::currentDate());
    QCOMPARE(dialog.dtpToDate->date(), QDate::currentDate());
    QCOMPARE(dialog.dtpFrom->displayFormat(), QString("dd.MM.yyyy"));
    QCOMPARE(dialog.dtpToDate->displayFormat(), QString("dd.MM.yyyy"));
    QCOMPARE(dialog.eByMonth->text(), QString("__.____"));
    // Where the edit shows underscores, MonthText gives blanks: two for the month, then the stop,
    // then four for the year.
    QCOMPARE(dialog.eByMonth->MonthText(), std::string("  .    "));
    QVERIFY(!dialog.chShortRpt->isChecked());
    QVERIFY(!dialog.ReportAccepted());
    // Titled, so that the window manager does not show the program file's
    // name: the application title unless the strings file gives a caption.
    QCOMPARE(dialog.windowTitle(), QString("Tallyra v1.2.3"));
    // Without a strings file the captions are English, never component names.
    QCOMPARE(dialog.btnReport->text(), QString("Read report"));
    QCOMPARE(dialog.btnClose->text(), QString("Close"));
    QCOMPARE(dialog.chShortRpt->text(), QString("Short report"));
    QCOMPARE(dialog.rbByRpt->text(), QString("by z reports"));
    QCOMPARE(dialog.lblFromZRpt->text(), QString("From Z report:"));
    QCOMPARE(dialog.Messages().NoResponseFromECR, std::string("No response from the ECR!"));
  }

  // A key in the [fmTypeReport] section replaces one caption or message. A key with nothing after
  // '=' (lblToRpt) empties its label. A label with no key (lblFromZRpt) keeps its built-in English
  // text.
  void readsItsTextsAndMessagesFromTheStringsFile() {
    program_->WriteStrings(
        "[fmTypeReport]\nbtnReport = Read\nbtnClose = Close\nchShortRpt = Short report\n"
        "NotCorrectRptNum = Bad number!\nlblToRpt =\nCaption = Raport\n");
    TfmTypeReport dialog;
    QCOMPARE(dialog.windowTitle(), QString("Raport"));
    QCOMPARE(dialog.btnReport->text(), QString("Read"));
    QCOMPARE(dialog.btnClose->text(), QString("Close"));
    QCOMPARE(dialog.chShortRpt->text(), QString("Short report"));
    QCOMPARE(dialog.lblToRpt->text(), QString());
    QCOMPARE(dialog.lblFromZRpt->text(), QString("From Z report:"));
    TMessageRecorder messages;
    // Both number edits are empty, so the first check fails and shows the message read from the
    // file, not the built-in one.
    QTest::mouseClick(dialog.btnReport, Qt::LeftButton);
    QCOMPARE(messages.Texts(), QStringList{"Bad number!"});
  }

  // The 5 is typed before the kind changes, which shows that disabling an edit leaves its text
  // alone. The order month, dates, Z reports ends on the kind the dialog started with.
  void eachKindEnablesOnlyItsInputsAndKeepsTheOthers() {
    TfmTypeReport dialog;
    dialog.show();
    QTest::keyClicks(dialog.eFromRpt, "5");
    struct Kind {
      QRadioButton* button;
      bool month, dates, numbers;
    };
    for (const Kind& kind : {Kind{dialog.rbByMonth, true, false, false}, Kind{dialog.rbByDate, false, true, false},
                             Kind{dialog.rbByRpt, false, false, true}}) {
      QTest::mouseClick(kind.button, Qt::LeftButton);
      QVERIFY(kind.button->isChecked());
      QCOMPARE(dialog.eByMonth->isEnabled(), kind.month);
      QCOMPARE(dialog.dtpFrom->isEnabled(), kind.dates);
      QCOMPARE(dialog.dtpToDate->isEnabled(), kind.dates);
      QCOMPARE(dialog.eFromRpt->isEnabled(), kind.numbers);
      QCOMPARE(dialog.eToReport->isEnabled(), kind.numbers);
      QCOMPARE(dialog.eFromRpt->text(), QString("5"));
    }
  }

  void numberEditsTakeDigitsAndBackspaceOnly() {
    TfmTypeReport dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    for (QLineEdit* edit : {dialog.eFromRpt, dialog.eToReport}) {
      edit->setFocus();
      // Keys other than digits are dropped as they are typed: of "1a-2 +x3" only 1, 2 and 3 reach
      // the text.
      QTest::keyClicks(edit, "1a-2 +x3");
      QCOMPARE(edit->text(), QString("123"));
      QTest::keyClick(edit, Qt::Key_Backspace);
      QCOMPARE(edit->text(), QString("12"));
      QGuiApplication::clipboard()->setText("99");
      // Reading the clipboard back proves it really held digits. An unchanged "12" after Ctrl+V
      // therefore means the paste was refused, not that there was nothing to paste.
      QCOMPARE(QGuiApplication::clipboard()->text(), QString("99"));
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(edit->text(), QString("12"));
      edit->selectAll();
      edit->insert("7x");  // a text pasted some other way stays digits
      QCOMPARE(edit->text(), QString("12"));
    }
  }

  // Keys are typed from position 0 over the mask. "shown" is the widget text, with underscores for
  // empty places; "text" is MonthText, with blanks for them.
  void monthEditTakesDigitsAndABlankBeforeTheMonth_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    QTest::newRow("month and year") << "032009" << "03.2009" << "03.2009";
    QTest::newRow("blank before the month digit") << " 32009" << "_3.2009" << " 3.2009";
    // The letters, the signs and the typed stop are dropped, leaving 1,2,2,0,1,1, which fill the
    // mask as 12.2011.
    QTest::newRow("letters and signs dropped") << "1a-2+.2x011" << "12.2011" << "12.2011";
    QTest::newRow("year left empty") << "03" << "03.____" << "03.    ";
  }
  void monthEditTakesDigitsAndABlankBeforeTheMonth() {
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QString, text);
    TfmTypeReport dialog;
    dialog.show();
    QTest::mouseClick(dialog.rbByMonth, Qt::LeftButton);
    dialog.eByMonth->setFocus();
    dialog.eByMonth->setCursorPosition(0);
    QTest::keyClicks(dialog.eByMonth, keys);
    QCOMPARE(dialog.eByMonth->text(), shown);
    QCOMPARE(QString::fromStdString(dialog.eByMonth->MonthText()), text);
    // Parameters(), the values the report is asked with, holds the same text as MonthText, blank
    // included.
    QCOMPARE(QString::fromStdString(dialog.Parameters().MonthText), text);
    // Backspace empties the position before the cursor; the stop stays.
    dialog.eByMonth->setCursorPosition(3);
    QTest::keyClick(dialog.eByMonth, Qt::Key_Backspace);
    // The cursor sits after the stop, at index 3. Backspace passes over the stop and empties the
    // month's second digit, so "03.2009" becomes "0_.2009" and mid(1, 2) is "_.".
    QCOMPARE(dialog.eByMonth->text().mid(1, 2), QString("_."));
  }

  // Each row fills the inputs of every kind, but only the checked kind's check decides the
  // message. The expected focus is on the input the user must correct; for the interval 6 to 5
  // that is the first number.
  void inputChecksShowTheirMessageAndFocusTheInput_data() {
    QTest::addColumn<int>("kind");  // 0 Z reports, 1 dates, 2 month
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("dayShift");  // to date = from date + shift
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    const QString rptNum = "Not correct report number!";
    const QString month = "The month of report is not correct!";
    QTest::newRow("first Z empty") << 0 << "" << "5" << 0 << "" << rptNum << "eFromRpt";
    QTest::newRow("first Z 0") << 0 << "0" << "5" << 0 << "" << rptNum << "eFromRpt";
    QTest::newRow("last Z empty") << 0 << "1" << "" << 0 << "" << rptNum << "eToReport";
    // Eleven digits are refused with the same message as an empty edit, and the focus goes to the
    // last number.
    QTest::newRow("last Z too large") << 0 << "1" << "99999999999" << 0 << "" << rptNum << "eToReport";
    QTest::newRow("Z 6 to 5") << 0 << "6" << "5" << 0 << ""
                              << "The interval of report is not correct" << "eFromRpt";
    // A shift of -1 puts the to date one day before the from date. The other rows use 0, which
    // keeps the two dates equal, and that passes.
    QTest::newRow("from date after to date") << 1 << "" << "" << -1 << ""
                                             << "The interval of date is not correct" << "dtpFrom";
    QTest::newRow("month not typed") << 2 << "" << "" << 0 << "" << month << "eByMonth";
    QTest::newRow("month 13") << 2 << "" << "" << 0 << "132009" << month << "eByMonth";
    QTest::newRow("month 00") << 2 << "" << "" << 0 << "002009" << month << "eByMonth";
    QTest::newRow("month without its first digit") << 2 << "" << "" << 0 << "3" << month << "eByMonth";
  }
  void inputChecksShowTheirMessageAndFocusTheInput() {
    QFETCH(int, kind);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, dayShift);
    QFETCH(QString, month);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TfmTypeReport dialog(nullptr, QuickSetup());
    // The port cannot be opened, so a session started by mistake would add a second message, and
    // the count of one below would catch it.
    dialog.SetPort("/nonexistent/tty-report", 9600);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(kind == 0 ? dialog.rbByRpt : kind == 1 ? dialog.rbByDate : dialog.rbByMonth, Qt::LeftButton);
    QTest::keyClicks(dialog.eFromRpt, from);
    QTest::keyClicks(dialog.eToReport, to);
    dialog.dtpToDate->setDate(dialog.dtpFrom->date().addDays(dayShift));
    dialog.eByMonth->setCursorPosition(0);
    QTest::keyClicks(dialog.eByMonth, month);
    // The focus is moved away before the click. The focus checked afterwards is then the one the
    // failed check gave, not the input typed into last.
    dialog.btnClose->setFocus();

    TMessageRecorder messages;
    QTest::mouseClick(dialog.btnReport, Qt::LeftButton);
    const auto shown = messages.Messages();
    QCOMPARE(int(shown.size()), 1);
    QCOMPARE(shown[0].Text, message);
    QCOMPARE(shown[0].Kind, tallyra::app::ui::kMsgWarning);  // an input mistake
    QCOMPARE(shown[0].Window, static_cast<QWidget*>(&dialog));
    QCOMPARE(shown[0].Caption, QString("Tallyra v1.2.3"));
    QVERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // A refused input leaves no session behind and keeps the dialog open for a correction.
    QVERIFY(!dialog.HoldsServer());
    QVERIFY(dialog.isVisible());
  }

  // A typed day that the month does not have is refused with a message
  // naming the field; the picker never shows another date for it (Qt's
  // own would show 28.02.2026).
  void anImpossibleTypedDateIsRefusedNamingTheField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("31 February") << "dtpFrom" << "3102" << "From date: 31.02.2026 is not a valid date!";
    QTest::newRow("30 February") << "dtpToDate" << "3002" << "To date: 30.02.2026 is not a valid date!";
    QTest::newRow("29 February of a common year") << "dtpFrom" << "2902" << "From date: 29.02.2026 is not a valid date!";
    QTest::newRow("31 April") << "dtpToDate" << "3104" << "To date: 31.04.2026 is not a valid date!";
  }
  void anImpossibleTypedDateIsRefusedNamingTheField() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TfmTypeReport dialog(nullptr, QuickSetup());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::mouseClick(dialog.rbByDate, Qt::LeftButton);
    TDatePicker* picker = field == "dtpFrom" ? dialog.dtpFrom : dialog.dtpToDate;
    // 13 December 2026 is a valid start, and 2026 is a common year. With the day section selected,
    // "3102" types day 31 and month 02, making 31.02.2026, which does not exist.
    picker->setDate(QDate(2026, 12, 13));
    picker->setFocus();
    picker->setSelectedSection(QDateTimeEdit::DaySection);
    TMessageRecorder messages;
    QTest::keyClicks(picker, typed);
    // The message can arrive after the keys rather than during them, so the test waits up to 2000
    // ms. The extra 20 ms gives a second message time to be counted.
    QVERIFY(WaitUntil([&] { return !messages.Messages().empty(); }, 2000));
    QTest::qWait(20);
    const auto shown = messages.Messages();
    QCOMPARE(int(shown.size()), 1);
    QCOMPARE(shown[0].Text, message);
    QCOMPARE(shown[0].Kind, tallyra::app::ui::kMsgWarning);
    QCOMPARE(shown[0].Window, static_cast<QWidget*>(&dialog));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picker));
    // The typed day stays; no other day of the month stands in for it.
    dialog.btnClose->setFocus();
    // Once the focus leaves, the picker keeps the typed day in the month it had before. "3002"
    // leaves 30.12.2026, and "3104" leaves 31.12.2026.
    QCOMPARE(picker->date(), QDate(2026, 12, typed.left(2).toInt()));
  }

  void passingInputStartsTheSession_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("isShort");
    QTest::addColumn<QString>("command");
    // The rows differ in the third field: 0 for full and 1 for short Z reports. The later fields
    // carry 1 and 10 here, 05;03;09 twice for the dates 5.3.2009, or 03;09 for the month, with
    // zeros elsewhere.
    QTest::newRow("Z 1 to 10, full") << 0 << false << "W16;1;0;1;10;0;0;0;0;0;0;";
    QTest::newRow("Z 1 to 10, short") << 0 << true << "W16;1;1;1;10;0;0;0;0;0;0;";
    QTest::newRow("equal dates, full") << 1 << false << "W16;1;2;0;0;05;03;09;05;03;09;";
    // The month typed as blank then 3 is sent as 03, so the blank becomes a leading zero.
    QTest::newRow("month typed as blank and 3, short") << 2 << true << "W16;1;5;0;0;0;03;09;0;0;0;";
  }
  void passingInputStartsTheSession() {
    QFETCH(int, kind);
    QFETCH(bool, isShort);
    QFETCH(QString, command);
    TMessageRecorder messages;
    OnSim s;
    QTest::mouseClick(kind == 0 ? s.dialog.rbByRpt : kind == 1 ? s.dialog.rbByDate : s.dialog.rbByMonth, Qt::LeftButton);
    // The inputs of all three kinds are filled, so only the checked kind decides which command the
    // simulator receives.
    s.dialog.dtpFrom->setDate(QDate(2009, 3, 5));
    s.dialog.dtpToDate->setDate(QDate(2009, 3, 5));
    s.dialog.eByMonth->setCursorPosition(0);
    QTest::keyClicks(s.dialog.eByMonth, " 32009");
    if (isShort) {  // a click on the box itself, at the left
      QTest::mouseClick(s.dialog.chShortRpt, Qt::LeftButton, {}, QPoint(6, s.dialog.chShortRpt->height() / 2));
      QVERIFY(s.dialog.chShortRpt->isChecked());
    }
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
    // The dialog hides itself once the report is accepted. Only then does the test look for the
    // command among the simulator's events.
    QVERIFY(WaitUntil([&] { return !s.dialog.isVisible(); }));
    QVERIFY(SentBlock(s.ecr, command.toStdString()));
    QVERIFY(messages.Messages().empty());
  }

  // The main window's way: port and speed, exec, then ReportAccepted.
  void acceptedReportClosesTheDialogWithThePortFree() {
    TMessageRecorder messages;
    TSimEcr ecr;
    TfmTypeReport dialog;  // the product's waits
    dialog.SetPort(ecr.PortPath(), 9600);
    // exec blocks until the dialog closes, so the typing and the click have to run from this
    // callback while the dialog is shown modally.
    tallyra::testing::WhenModal<TfmTypeReport>([](TfmTypeReport* shown) {
      QTest::keyClicks(shown->eFromRpt, "1");
      QTest::keyClicks(shown->eToReport, "10");
      QTest::mouseClick(shown->btnReport, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(dialog.ReportAccepted());
    QVERIFY(!dialog.HoldsServer());
    QVERIFY(messages.Messages().empty());
    QVERIFY(SentBlock(ecr, "W16;1;0;1;10;0;0;0;0;0;0;"));
    // Besides the report command, the simulator must also have received "U;" during the session.
    QVERIFY(SentBlock(ecr, "U;"));
    // The ReportArmed event together with a free port shows that the session finished and released
    // the line before exec returned.
    QVERIFY(ecr.WaitFor(TSimEventKind::ReportArmed));
    QVERIFY(PortIsFree(ecr.PortPath()));
  }

  // Keyboard and habits: Enter reads, the first input of the checked kind
  // has the focus, Tab follows the rows, and the report asked for last
  // (kind, numbers, dates, short flag) fills the next dialog.
  void keyboardAndTheLastReportAskedFor() {
    TMessageRecorder messages;
    // Declared outside the block so it outlives the first dialog; the dialogs built after it read
    // what that one stored.
    TReportInputMemory memory;
    {
      OnSim s;
      s.dialog.UseMemory(&memory);
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.dialog.eFromRpt));
      const QList<QPair<QWidget*, QWidget*>> tabs = {{s.dialog.eFromRpt, s.dialog.eToReport},
                                                     {s.dialog.chShortRpt, s.dialog.btnReport},
                                                     {s.dialog.btnReport, s.dialog.btnClose}};
      for (const auto& [from, to] : tabs) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), to);
      }
      QVERIFY(s.dialog.btnReport->isDefault());
      s.dialog.chShortRpt->setChecked(true);
      // Return in a number edit triggers the default button, btnReport. The dialog is destroyed at
      // the end of the block, after it has been accepted.
      QTest::keyClick(s.dialog.eToReport, Qt::Key_Return);  // Enter reads
      QVERIFY(WaitUntil([&] { return s.dialog.result() == QDialog::Accepted; }));
    }
    QVERIFY(messages.Messages().empty());
    QVERIFY(memory.Filled);
    TfmTypeReport next(nullptr, QuickSetup());
    next.UseMemory(&memory);
    next.show();
    QVERIFY(QTest::qWaitForWindowActive(&next));
    QCOMPARE(next.eFromRpt->text(), QString("1"));
    QCOMPARE(next.eToReport->text(), QString("10"));
    QVERIFY(next.chShortRpt->isChecked());
    QVERIFY(next.rbByRpt->isChecked());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(next.eFromRpt));

    // Dates remembered: their first field has the focus.
    memory.Kind = TReportKind::ByDates;
    memory.FromDate = QDate(2009, 3, 5);
    memory.ToDate = QDate(2009, 4, 17);
    TfmTypeReport byDates(nullptr, QuickSetup());
    byDates.UseMemory(&memory);
    byDates.show();
    QVERIFY(QTest::qWaitForWindowActive(&byDates));
    QVERIFY(byDates.rbByDate->isChecked() && byDates.dtpFrom->isEnabled());
    QCOMPARE(byDates.dtpFrom->date(), QDate(2009, 3, 5));
    QCOMPARE(byDates.dtpToDate->date(), QDate(2009, 4, 17));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(byDates.dtpFrom));
  }

  void noReportsIsShownAndANewSessionMayFollow() {
    TMessageRecorder messages;
    OnSim s;
    // Any command starting "W16;1;" is answered "N". The dialog must show this as an error, stay
    // open and still release the line.
    s.ecr.SetRules({{"W16;1;.*", "N"}});  // no reports in the interval
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !messages.Messages().empty(); }));
    QCOMPARE(messages.Texts(), QStringList{"There are no reports in the specified interval!"});
    QCOMPARE(messages.Messages()[0].Kind, kMsgError);
    QVERIFY(s.dialog.isVisible());
    QVERIFY(!s.dialog.ReportAccepted());
    QVERIFY(!s.dialog.HoldsServer());
    QVERIFY(PortIsFree(s.ecr.PortPath()));

    // The default rules are restored on the same simulator. The second click on the same dialog
    // then succeeds and adds no message, so the count stays at one.
    s.ecr.SetRules(tallyra::sim::DefaultSimRules());
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !s.dialog.isVisible(); }));
    QCOMPARE(s.dialog.result(), int(QDialog::Accepted));
    QVERIFY(s.dialog.ReportAccepted());
    QCOMPARE(messages.Messages().size(), std::size_t(1));
  }

  void noAnswerIsShownByTheDialogAndFreesThePort() {
    TMessageRecorder messages;
    TReportSessionSetup setup = QuickSetup();
    setup.AnswerTimeLimit = 300ms;
    OnSim s(setup);
    s.ecr.SetSilent(true);
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
    // The progress window exists as soon as the click returns, before anything has been heard from
    // the ECR.
    QVERIFY(s.dialog.SessionProgress() != nullptr);
    QVERIFY(WaitUntil([&] { return !messages.Messages().empty(); }));
    QVERIFY(s.dialog.SessionProgress() == nullptr);  // gone before the message
    const auto shown = messages.Messages();
    // The message names the port path and speed from SetPort, so the user can see which line was
    // silent.
    QCOMPARE(shown[0].Text, QString("No response from the ECR!\nPort %1 at 9600 baud. Check the cable and the ECR, "
                                    "or let Find ECR under Settings > Serial port... look for it.")
                                .arg(QString::fromStdString(s.ecr.PortPath())));
    QCOMPARE(shown[0].Kind, kMsgError);
    QCOMPARE(shown[0].Window, static_cast<QWidget*>(&s.dialog));
    QCOMPARE(shown[0].Caption, QString("Tallyra v1.2.3"));
    QVERIFY(s.dialog.isVisible());
    QVERIFY(!s.dialog.HoldsServer());
    QVERIFY(PortIsFree(s.ecr.PortPath()));
  }

  // Over raw TCP a silent ECR can be a speed that does not match the
  // server's line: the message says where the speed is set.
  void noAnswerOverRawTcpSaysToCheckTheSpeed() {
    // Without the ser2net program there is no server to connect through, so the test is skipped
    // rather than failed.
    if (tallyra::testing::Ser2netServer::Program().empty()) QSKIP(tallyra::testing::Ser2netServer::kMissing);
    TMessageRecorder messages;
    TReportSessionSetup setup = QuickSetup();
    setup.AnswerTimeLimit = 300ms;
    OnSim s(setup);
    s.ecr.SetSilent(true);
    // The server opens the simulator's slave side. The dialog's port is then replaced with the
    // server's name, so the ECR is reached over raw TCP.
    tallyra::testing::Ser2netServer server(s.ecr.SlavePath(), tallyra::testing::Ser2netServer::Mode::RawTcp);
    s.dialog.SetPort(server.PortName(), 9600);
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !messages.Messages().empty(); }));
    QCOMPARE(messages.Texts(),
             QStringList{QString("No response from the ECR!\nOver %1 the line's speed is set on the server: check "
                                 "that 9600 baud matches the server's line (--speed, or Speed in the settings).")
                             .arg(QString::fromStdString(server.PortName()))});
    QVERIFY(!s.dialog.HoldsServer());
  }

  // From the click on, the progress window shows that the ECR is being
  // asked (a silent ECR used to give seconds without a sign of life); its
  // Cancel ends the session, frees the port and leaves the dialog open.
  void theSessionShowsProgressAtOnceAndCancelEndsIt() {
    TMessageRecorder messages;
    OnSim s;
    s.ecr.SetSilent(true);
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
    tallyra::reader::ui::TSmallProgressForm* progress = s.dialog.SessionProgress();
    QVERIFY(progress != nullptr);
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->eStat->text(),
             QString("Asking for the report: %1, 9600").arg(QString::fromStdString(s.ecr.PortPath())));
    // The same progress window stays in place after the line is open. Cancel is pressed only once
    // the session holds the server.
    QVERIFY(WaitUntil([&] { return !s.dialog.Starting(); }));
    QVERIFY(s.dialog.SessionProgress() == progress);
    QVERIFY(s.dialog.HoldsServer());
    QTest::mouseClick(progress->btnCancel, Qt::LeftButton);
    QVERIFY(s.dialog.SessionProgress() == nullptr);
    QVERIFY(!s.dialog.HoldsServer());
    QVERIFY(PortIsFree(s.ecr.PortPath()));
    QVERIFY(s.dialog.isVisible());
    // The 50 ms wait gives any late message time to arrive before the test checks that none came.
    QTest::qWait(50);
    QVERIFY(messages.Messages().empty());
  }

  // A serial device server that accepts the connection and never answers:
  // the line's opening waits (here for an hour), the window stays alive,
  // and Cancel ends the wait without a message. Closing the dialog during
  // a second such wait ends it too.
  void cancelCutsTheConnectToAServerShort() {
    TMessageRecorder messages;
    std::uint16_t port = 0;
    // Listens on a loopback port and writes the chosen number into port. A negative result means
    // no socket could be made.
    const int listening = tallyra::testing::ListenOnLoopback(4, port);
    QVERIFY(listening >= 0);
    // A zero-timeout poll reports a waiting connection without accepting it, so the count of
    // waiting connections stays the same until accept4 is called.
    const auto connected = [listening] {
      pollfd pending{listening, POLLIN, 0};
      return ::poll(&pending, 1, 0) == 1;
    };
    TReportSessionSetup setup = QuickSetup();
    // With an hour allowed for connecting, only Cancel or Close can end the wait within the test.
    setup.Server.LineLimits.Connect = std::chrono::hours(1);
    {
      OnSim s(setup);
      s.dialog.SetPort("rfc2217://127.0.0.1:" + std::to_string(port), 9600);
      QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
      QVERIFY(s.dialog.SessionProgress() != nullptr);
      QVERIFY(WaitUntil(connected));
      QVERIFY(s.dialog.Starting());
      QTest::mouseClick(s.dialog.SessionProgress()->btnCancel, Qt::LeftButton);
      QVERIFY(s.dialog.SessionProgress() == nullptr);
      QVERIFY(WaitUntil([&] { return !s.dialog.Starting(); }));
      QVERIFY(!s.dialog.HoldsServer());
      QVERIFY(s.dialog.isVisible());
      QTest::qWait(50);
      QVERIFY(messages.Messages().empty());

      ::close(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));  // the cancelled one
      QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
      QVERIFY(WaitUntil(connected));
      QVERIFY(s.dialog.Starting());
      QTest::mouseClick(s.dialog.btnClose, Qt::LeftButton);  // does not wait the hour
      // Checked right after the click with no WaitUntil: closing ends the wait before the click
      // returns.
      QVERIFY(!s.dialog.Starting());
      QCOMPARE(s.dialog.result(), int(QDialog::Rejected));
      QVERIFY(!s.dialog.HoldsServer());
    }
    QTest::qWait(50);
    QVERIFY(messages.Messages().empty());
    ::close(listening);
  }

  void closingWhileWaitingFreesTheServer() {
    TMessageRecorder messages;
    OnSim s;
    s.ecr.SetSilent(true);
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !s.dialog.Starting(); }));
    QVERIFY(s.dialog.HoldsServer());
    // While the session waits, the port cannot be opened by anyone else. After Close the same
    // check must succeed.
    QVERIFY(!PortIsFree(s.ecr.PortPath()));
    QTest::mouseClick(s.dialog.btnClose, Qt::LeftButton);
    QCOMPARE(s.dialog.result(), int(QDialog::Rejected));
    QVERIFY(!s.dialog.HoldsServer());
    QVERIFY(!s.dialog.ReportAccepted());
    QVERIFY(PortIsFree(s.ecr.PortPath()));
    QTest::qWait(50);  // nothing left to arrive
    QVERIFY(messages.Messages().empty());
  }

  void destroyingTheDialogDuringASessionFreesThePort() {
    TMessageRecorder messages;
    TSimEcr ecr;
    ecr.SetSilent(true);
    auto dialog = std::make_unique<TfmTypeReport>(nullptr, QuickSetup());
    dialog->SetPort(ecr.PortPath(), 9600);
    dialog->show();
    QTest::keyClicks(dialog->eFromRpt, "1");
    QTest::keyClicks(dialog->eToReport, "10");
    QTest::mouseClick(dialog->btnReport, Qt::LeftButton);
    // The dialog is destroyed only once the session holds the server, so its destructor has a live
    // line to release.
    QVERIFY(WaitUntil([&] { return dialog->HoldsServer(); }));
    dialog.reset();
    QVERIFY(PortIsFree(ecr.PortPath()));
    QTest::qWait(50);
    QVERIFY(messages.Messages().empty());
  }

  void aPortThatCannotBeOpenedIsShownAndANewAttemptIsPossible() {
    TMessageRecorder messages;
    TfmTypeReport dialog(nullptr, QuickSetup());
    dialog.SetPort("/nonexistent/tty-report", 9600);
    dialog.show();
    QTest::keyClicks(dialog.eFromRpt, "1");
    QTest::keyClicks(dialog.eToReport, "10");
    for (int attempt = 1; attempt <= 2; ++attempt) {
      QTest::mouseClick(dialog.btnReport, Qt::LeftButton);
      // The message count must equal the attempt number, so each click adds exactly one message.
      // The loop also proves a failed open leaves the dialog ready for another try.
      QVERIFY(WaitUntil([&] { return int(messages.Messages().size()) == attempt; }));
      QVERIFY(!dialog.Starting());
      // QVERIFY2 prints the whole message on failure, showing what text was there instead of the
      // path.
      QVERIFY2(messages.Texts().last().contains("/nonexistent/tty-report"), qPrintable(messages.Texts().last()));
      QVERIFY(!dialog.HoldsServer());
      QVERIFY(dialog.isVisible());
    }
  }

  void aCommandThatCannotBeBuiltKeepsTheServerUntilClosed() {
    // A month without its year passes the check but makes no command.
    TMessageRecorder messages;
    OnSim s;
    QTest::mouseClick(s.dialog.rbByMonth, Qt::LeftButton);
    s.dialog.eByMonth->setCursorPosition(0);
    // "03" leaves "03.    ": the month passes its check, but the year is all blanks.
    QTest::keyClicks(s.dialog.eByMonth, "03");
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !messages.Messages().empty(); }));
    QVERIFY(!s.dialog.Starting());
    // Unlike a refused input, this case holds the server after the message, until the dialog is
    // closed.
    QVERIFY(s.dialog.HoldsServer());
    QTest::mouseClick(s.dialog.btnReport, Qt::LeftButton);  // does nothing more
    QVERIFY(WaitUntil([&] { return !s.dialog.Starting(); }));
    QVERIFY(s.dialog.SessionProgress() == nullptr);
    // The second click adds no message and opens no progress window.
    QCOMPARE(int(messages.Messages().size()), 1);
    QTest::mouseClick(s.dialog.btnClose, Qt::LeftButton);
    QVERIFY(!s.dialog.HoldsServer());
    QVERIFY(PortIsFree(s.ecr.PortPath()));
  }
};

// Builds a main that creates the QApplication the widgets need and runs every private slot in
// declaration order, each data function before its test.
QTEST_MAIN(TypeReportTest)
#include "TfmTypeReport_test.moc"
