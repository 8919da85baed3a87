// The message box helper, the general error display and RunCommand.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/AppHelpers.h"
#include "gui/GuiTestKit.h"
#include "gui/dialogs/AppMessageBox.h"

using namespace tallyra::app::ui;
using tallyra::testing::TMessageRecorder;
using tallyra::testing::WaitUntil;
using tallyra::testing::WhenModal;

// Checks AppMessageBox, ShowErrorMessage and RunCommand, partly against real Qt message boxes and
// partly against a TMessageRecorder. A test that needs a real box arms WhenModal before the call,
// because the call blocks in the box's own event loop, and it is that loop which runs the timer
// that reads the box and presses a button. A test that only needs what was asked installs a
// recorder, whose hook answers in place of a box. init runs before each test function, so every
// caption expected below is that title.
class AppMessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { SetAppTitle(QStringLiteral("Tallyra v1.2.3")); }

  void showsKindButtonsAndCaption_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("shownCaption");
    QTest::newRow("warning yes/no, application title") << kMsgWarning << MB_YESNO << QString() << int(QMessageBox::Warning)
                                                       << int(QMessageBox::Yes | QMessageBox::No) << "Tallyra v1.2.3";
    QTest::newRow("error ok") << kMsgError << MB_OK << "Own" << int(QMessageBox::Critical) << int(QMessageBox::Ok)
                              << "Own";
    QTest::newRow("information ok/cancel") << kMsgInformation << MB_OKCANCEL << QString()
                                           << int(QMessageBox::Information)
                                           << int(QMessageBox::Ok | QMessageBox::Cancel) << "Tallyra v1.2.3";
    QTest::newRow("question yes/no/cancel") << kMsgQuestion << MB_YESNOCANCEL << QString()
                                            << int(QMessageBox::Question)
                                            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                            << "Tallyra v1.2.3";
    // Kind 7 is none of the named kinds, and the box gets no icon.
    QTest::newRow("kind 7: no icon") << 7 << MB_OK << QString() << int(QMessageBox::NoIcon) << int(QMessageBox::Ok)
                                     << "Tallyra v1.2.3";
  }
  void showsKindButtonsAndCaption() {
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(QString, shownCaption);
    // Starting at -1 makes a box that never came up fail the compares instead of matching by
    // chance.
    int seenIcon = -1;
    int seenButtons = -1;
    QString seenCaption;
    QString seenText;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      seenIcon = box->icon();
      seenButtons = int(box->standardButtons());
      seenCaption = box->windowTitle();
      seenText = box->text();
      // Any button ends the box; this test checks only how the box looks.
      box->buttons().first()->click();
    });
    AppMessageBox(nullptr, QStringLiteral("Some text"), kind, flags, caption);
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenButtons, buttons);
    QCOMPARE(seenCaption, shownCaption);
    QCOMPARE(seenText, QStringLiteral("Some text"));
  }

  void returnsTheButtonPressed_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << MB_YESNO << int(QMessageBox::Yes) << IDYES;
    QTest::newRow("no") << MB_YESNO << int(QMessageBox::No) << IDNO;
    QTest::newRow("ok") << MB_OK << int(QMessageBox::Ok) << IDOK;
    QTest::newRow("cancel") << MB_OKCANCEL << int(QMessageBox::Cancel) << IDCANCEL;
    QTest::newRow("retry") << MB_RETRYCANCEL << int(QMessageBox::Retry) << IDRETRY;
  }
  void returnsTheButtonPressed() {
    QFETCH(int, flags);
    QFETCH(int, press);
    QFETCH(int, answer);
    // The column holds an int, so it is turned back into a StandardButton to find that button.
    WhenModal<QMessageBox>([press](QMessageBox* box) { box->button(QMessageBox::StandardButton(press))->click(); });
    // Each button pressed maps to its ID, for example Retry under MB_RETRYCANCEL gives IDRETRY.
    QCOMPARE(AppMessageBox(nullptr, QStringLiteral("Replace?"), kMsgWarning, flags), answer);
  }

  // A box belongs to its window: it is centred on it (not on the screen),
  // and so is the general error display's box on the window in use.
  void aBoxIsCentredOnItsWindow() {
    QWidget window;
    window.setGeometry(40, 60, 700, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first round passes the window explicitly; the second goes through ShowErrorMessage,
    // which gets no window, so the box must still end up owned by the active one. The window is
    // activated again each round because the previous box took activation.
    for (const bool errorDisplay : {false, true}) {
      window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&window));
      QPoint boxCentre;
      QWidget* owner = nullptr;
      WhenModal<QMessageBox>([&](QMessageBox* box) {
        boxCentre = box->frameGeometry().center();
        owner = box->parentWidget();
        box->buttons().first()->click();
      });
      if (errorDisplay) {
        ShowErrorMessage(QStringLiteral("Some error"));
      } else {
        AppMessageBox(&window, QStringLiteral("Some text"), kMsgWarning, MB_OK);
      }
      QCOMPARE(owner, &window);
      // Offsets of up to 4 pixels, x and y summed, count as centred; a failure prints the offset.
      const QPoint offset = boxCentre - window.frameGeometry().center();
      QVERIFY2(offset.manhattanLength() <= 4,
               qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
    }
  }

  void closingAYesNoBoxAnswersNo() {
    // Escape on a box with only Yes and No, and no Cancel, must answer IDNO.
    WhenModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(AppMessageBox(nullptr, QStringLiteral("Replace?"), kMsgWarning, MB_YESNO), IDNO);
  }

  void flagsOfBothArgumentsCombine() {
    TMessageRecorder recorder({IDYES});
    // The flags given as the fourth and sixth arguments are ORed together into the recorded Flags.
    QCOMPARE(AppMessageBox(nullptr, QStringLiteral("t"), kMsgQuestion, 0x30, {}, MB_YESNO), IDYES);
    QCOMPARE(recorder.Messages().at(0).Flags, 0x30 | MB_YESNO);
  }

  void aWorkerThreadsBoxIsShownInTheGuiThread() {
    bool inGuiThread = false;
    TAppMessageBoxHook hook([&](const TAppMessage& message) {
      // The hook runs in the GUI thread even though the worker made the call; it answers IDOK only
      // to the expected text.
      inGuiThread = QThread::currentThread() == qApp->thread();
      return message.Text == QStringLiteral("No response from the ECR!") ? IDOK : IDCANCEL;
    });
    // The answer is atomic because the worker writes it while the GUI thread polls it; 0 stands
    // for no answer yet.
    std::atomic<int> answer{0};
    std::thread worker([&answer] {
      answer = AppMessageBox(nullptr, QStringLiteral("No response from the ECR!"), kMsgError, MB_OK);
    });
    // WaitUntil keeps serving the event loop so the worker's box can be run in the GUI thread;
    // joining first would leave the loop unserved while the worker waits for its answer.
    QVERIFY(WaitUntil([&answer] { return answer != 0; }));
    worker.join();
    QCOMPARE(answer.load(), IDOK);
    QVERIFY(inGuiThread);
  }

  void errorDisplayShowsTheErrorWithItsFullStop_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("exclamation mark") << "Invalid check sum !" << "Invalid check sum !";
    // A text ending in a letter gets a full stop, while one ending in "!" is shown unchanged.
    QTest::newRow("letter") << "Unable to write to x.ini r" << "Unable to write to x.ini r.";
  }
  void errorDisplayShowsTheErrorWithItsFullStop() {
    QFETCH(QString, error);
    QFETCH(QString, shown);
    TMessageRecorder recorder;
    ShowErrorMessage(error);
    const TAppMessage message = recorder.Messages().at(0);
    QCOMPARE(message.Text, shown);
    QCOMPARE(message.Kind, kMsgError);
    QCOMPARE(message.Flags, MB_OK);
    QCOMPARE(message.Caption, QStringLiteral("Tallyra v1.2.3"));
  }

  void runCommandShowsWhatEscapesAndGoesOn() {
    TMessageRecorder recorder;
    // RunCommand returns false when the action throws and shows the exception text with a full
    // stop; a normal return gives true and shows nothing.
    QVERIFY(!RunCommand([] { throw std::runtime_error("Unable to open port /dev/ttyS0"); }));
    QVERIFY(RunCommand([] {}));
    QCOMPARE(recorder.Texts(), QStringList{QStringLiteral("Unable to open port /dev/ttyS0.")});
  }

  void hooksNestAndComeBack() {
    TMessageRecorder outer({IDNO});
    {
      TMessageRecorder inner({IDYES});
      // While the inner recorder lives, it alone answers and records.
      QCOMPARE(AppMessageBox(nullptr, QStringLiteral("a"), 0, MB_YESNO), IDYES);
    }
    // Once the inner recorder is gone, the outer one answers again and has recorded only "b".
    QCOMPARE(AppMessageBox(nullptr, QStringLiteral("b"), 0, MB_YESNO), IDNO);
    QCOMPARE(outer.Texts(), QStringList{QStringLiteral("b")});
  }
};

QTEST_MAIN(AppMessageBoxTest)
#include "AppMessageBox_test.moc"
