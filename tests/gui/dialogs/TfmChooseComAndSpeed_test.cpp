// The serial port dialog: sorted ports, speeds, selection by the saved
// values (the port in use always among them), OK only with a choice, its
// size and title, texts from "Strings.ini", and the settings command
// saving on OK. With TALLYRA_SCREENSHOT_DIR set to a folder, the dialog is
// saved there as a picture (see README).
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/EListError.h"
#include "app/PortList.h"
#include "app/TBaseFormCore.h"
#include "common/EnvGuard.h"
#include "common/TempDir.h"
#include "gui/GuiTestKit.h"
#include "gui/dialogs/AppMessageBox.h"
#include "gui/dialogs/TfmChooseComAndSpeed.h"
#include "gui/dialogs/TfrmConfigComServer.h"
#include "gui/widgets/TBitBtn.h"
#include "support/ProgramPath.h"

using namespace tallyra::app;
using namespace tallyra::app::ui;
using tallyra::testing::TProgramFolder;
using tallyra::testing::WhenModal;

namespace {

class TSettings final : public TBaseFormCore {
 public:
  using TBaseFormCore::TBaseFormCore;
  void DecodeReport(tallyra::reader::TMemoryStream&) override {}
};

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

const QStringList kPorts{"COM3", "/dev/ttyUSB0", "COM10", "com2", "COM1"};

}  // namespace

class ChooseComAndSpeedTest : public QObject {
  Q_OBJECT

  // The program's folder: no "Strings.ini" and no settings file unless a
  // test writes them; cleanup removes both.
  std::unique_ptr<TProgramFolder> program_;

 private slots:
  void initTestCase() {
    SetAppTitle(QStringLiteral("Tallyra v1.2.3"));
    program_ = std::make_unique<TProgramFolder>();
  }
  void cleanup() {
    std::filesystem::remove(program_->File("Strings.ini"));
    std::filesystem::remove(program_->SettingsFile());
  }
  void cleanupTestCase() { program_.reset(); }

  void listsPortsSortedAndSpeedsInOrderWithNothingSelected() {
    TfmChooseComAndSpeed dialog(nullptr, kPorts);
    const TfrmConfigComServer* frame = dialog.frmConfigComServer;
    QCOMPARE(Items(frame->cbComPort),
             QStringList({"/dev/ttyUSB0", "COM1", "COM10", "com2", "COM3", "Add network port..."}));
    QCOMPARE(Items(frame->cbSpeed),
             QStringList({"1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400"}));
    QCOMPARE(frame->cbComPort->currentIndex(), -1);
    QCOMPARE(frame->cbSpeed->currentIndex(), -1);
    QVERIFY(frame->cbComPort->isEditable());  // a port may be typed (takesATypedPort)
    QVERIFY(!frame->cbSpeed->isEditable());
    QCOMPARE(Items(dialog.cbCheckSum), QStringList({"2", "4"}));
  }

  void listsTheSystemsPortsSorted() {
    const QStringList system = TfrmConfigComServer::SystemPorts();
    std::vector<std::string> expected;
    for (const QString& port : system) expected.push_back(port.toStdString());
    expected = SortPortNames(expected);
    TfmChooseComAndSpeed dialog;
    QStringList items = Items(dialog.frmConfigComServer->cbComPort);
    QCOMPARE(items.takeLast(), QString("Add network port..."));
    QCOMPARE(items.size(), int(expected.size()));
    for (int i = 0; i < items.size(); ++i) QCOMPARE(items[i].toStdString(), expected[std::size_t(i)]);
  }

  void selectsTheSavedPortAndSpeed_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("shownPort");  // empty: nothing selected
    QTest::addColumn<QString>("shownSpeed");
    QTest::newRow("case does not matter") << "com10" << 9600 << "COM10" << "9600";
    QTest::newRow("another case") << "COM2" << 1200 << "com2" << "1200";
    QTest::newRow("same device") << "ttyUSB0" << 38400 << "/dev/ttyUSB0" << "38400";
    // The port in use is kept in the list even where the system's list
    // lacks it; a speed outside the table is not.
    QTest::newRow("unlisted port, unknown speed") << "COM7" << 57600 << "COM7" << "";
    QTest::newRow("pseudo-terminal") << "/dev/pts/7" << 9600 << "/dev/pts/7" << "9600";
    QTest::newRow("by-id path") << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0" << 9600
                                << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0" << "9600";
    QTest::newRow("no port") << "" << 9600 << "" << "9600";
  }
  void selectsTheSavedPortAndSpeed() {
    QFETCH(QString, port);
    QFETCH(int, speed);
    QFETCH(QString, shownPort);
    QFETCH(QString, shownSpeed);
    TfrmConfigComServer frame(kPorts, nullptr);
    frame.SetComPort(port);
    frame.SetSpeed(speed);
    QCOMPARE(frame.cbComPort->currentText(), shownPort);
    QCOMPARE(frame.cbSpeed->currentText(), shownSpeed);
    QCOMPARE(frame.HasChoice(), !shownPort.isEmpty() && !shownSpeed.isEmpty());
    QStringList listed = Items(frame.cbComPort);
    QCOMPARE(listed.takeLast(), QString("Add network port..."));
    // An unlisted port joins the sorted list once; the others stay.
    const bool added = !shownPort.isEmpty() && !kPorts.contains(shownPort);
    QCOMPARE(listed.size(), kPorts.size() + (added ? 1 : 0));
    QStringList sorted = listed;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(listed, sorted);
    if (shownPort.isEmpty()) {
      QVERIFY_THROWS_EXCEPTION(EListError, frame.GetComPort());
      try {
        frame.GetComPort();
      } catch (const EListError& error) {
        QCOMPARE(QString(error.what()), QString("List index out of bounds (-1)"));
      }
    } else {
      QCOMPARE(frame.GetComPort(), shownPort);
    }
    if (shownSpeed.isEmpty()) {
      QVERIFY_THROWS_EXCEPTION(EListError, frame.GetSpeed());
    } else {
      QCOMPARE(frame.GetSpeed(), speed);
    }
  }

  // The last entry asks for a port behind a serial device server until
  // the answer is a network port name; a cancel keeps the port chosen
  // before.
  void addsANetworkPortTheUserNames() {
    TfrmConfigComServer frame(kPorts, nullptr);
    frame.SetComPort("COM1");
    frame.SetSpeed(9600);
    const int addEntry = frame.cbComPort->count() - 1;
    QStringList prompts;
    QStringList shownTexts;
    QStringList answers{"192.168.1.20:2000", "rfc2217://[::1]:2000"};
    frame.AskNetworkPort = [&](const QString& prompt, const QString& text) -> std::optional<QString> {
      prompts << prompt;
      shownTexts << text;
      if (answers.isEmpty()) return std::nullopt;
      return answers.takeFirst();
    };
    frame.cbComPort->setCurrentIndex(addEntry);
    emit frame.cbComPort->activated(addEntry);
    QCOMPARE(prompts.size(), 2);
    QVERIFY(prompts[0].contains("tcp://HOST:PORT"));
    QVERIFY(prompts[1].startsWith("That is not a network port name.\n"));
    // The refused text is kept for the user to correct.
    QCOMPARE(shownTexts, QStringList({"rfc2217://", "192.168.1.20:2000"}));
    QCOMPARE(frame.GetComPort(), QString("rfc2217://[::1]:2000"));
    QVERIFY(frame.HasChoice());
    QStringList listed = Items(frame.cbComPort);
    QCOMPARE(listed.takeLast(), QString("Add network port..."));
    QVERIFY(listed.contains("rfc2217://[::1]:2000"));

    frame.cbComPort->setCurrentIndex(frame.cbComPort->count() - 1);
    QVERIFY(!frame.HasChoice());
    QVERIFY_THROWS_EXCEPTION(EListError, frame.GetComPort());
    emit frame.cbComPort->activated(frame.cbComPort->count() - 1);  // the user cancels
    QCOMPARE(frame.GetComPort(), QString("rfc2217://[::1]:2000"));
  }

  // A port typed into the box (a by-id path, COMn, a network name) is
  // taken as it stands and selected.
  void takesATypedPort_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("by-id path") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    QTest::newRow("COM name") << "COM7";
    QTest::newRow("network name") << "rfc2217://192.168.1.20:2000";
  }
  void takesATypedPort() {
    QFETCH(QString, typed);
    TfrmConfigComServer frame(kPorts, nullptr);
    frame.SetSpeed(9600);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.cbComPort->setFocus();
    frame.cbComPort->lineEdit()->selectAll();
    QTest::keyClicks(frame.cbComPort->lineEdit(), typed);
    QTest::keyClick(frame.cbComPort->lineEdit(), Qt::Key_Return);
    QCOMPARE(frame.GetComPort(), typed);
    QVERIFY(frame.HasChoice());
    QCOMPARE(Items(frame.cbComPort).last(), QString("Add network port..."));
    // The list shows its longest entry in full.
    const QFontMetrics metrics(frame.cbComPort->view()->font());
    QVERIFY(frame.cbComPort->view()->minimumWidth() >= metrics.horizontalAdvance(typed));
  }

  // The fixed client area (123 pixels high, at least 219 wide: wider only
  // as the row of three buttons needs) holds the frame and the buttons in
  // full, and the title is the application's.
  void hasItsSizeAndTitle() {
    TfmChooseComAndSpeed dialog(nullptr, kPorts);
    dialog.HideCheckSum();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.height(), 123);
    QVERIFY(dialog.width() >= 219);
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    for (QWidget* control : std::initializer_list<QWidget*>{dialog.frmConfigComServer->cbComPort,
                                                            dialog.frmConfigComServer->cbSpeed, dialog.BitBtn1,
                                                            dialog.BitBtn2, dialog.btnFindEcr}) {
      const QRect place(control->mapTo(&dialog, QPoint(0, 0)), control->size());
      QVERIFY2(dialog.rect().contains(place), qPrintable(control->objectName()));
      QVERIFY2(control->height() >= control->sizeHint().height(), qPrintable(control->objectName()));
    }
    // The buttons show their whole texts, side by side.
    for (QPushButton* button : std::initializer_list<QPushButton*>{dialog.btnFindEcr, dialog.BitBtn1, dialog.BitBtn2}) {
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
    }
    QVERIFY(dialog.btnFindEcr->geometry().right() < dialog.BitBtn1->geometry().left());
    QCOMPARE(dialog.windowTitle(), QString("Tallyra v1.2.3"));
    dialog.frmConfigComServer->SetComPort("/dev/ttyUSB0");
    dialog.frmConfigComServer->SetSpeed(38400);
    if (const QByteArray folder = qgetenv("TALLYRA_SCREENSHOT_DIR"); !folder.isEmpty()) {
      dialog.grab().save(QString::fromLocal8Bit(folder) + "/serial-port-dialog.png");
    }
    program_->WriteStrings("[fmChooseComAndSpeed]\nCaption = Port szeregowy\n");
    TfmChooseComAndSpeed translated(nullptr, kPorts);
    QCOMPARE(translated.windowTitle(), QString("Port szeregowy"));
  }

  void readsItsTextsFromTheStringsFile() {
    {
      TfmChooseComAndSpeed dialog(nullptr, kPorts);
      QCOMPARE(dialog.Label1->text(), QString("Check sum:"));
      QCOMPARE(dialog.BitBtn1->text(), QString("OK"));
      QCOMPARE(dialog.BitBtn2->text(), QString("Cancel"));
      QCOMPARE(dialog.frmConfigComServer->lblCOM->text(), QString("COM:"));
      QCOMPARE(dialog.frmConfigComServer->lblSpeed->text(), QString("Speed:"));
    }
    program_->WriteStrings("[fmChooseComAndSpeed]\nBitBtn1 = Save\nlblCOM = Port:\nlblSpeed =\n"
                           "AddNetworkPort = Dodaj port sieciowy...\n");
    TfmChooseComAndSpeed dialog(nullptr, kPorts);
    QCOMPARE(Items(dialog.frmConfigComServer->cbComPort).last(), QString("Dodaj port sieciowy..."));
    QCOMPARE(dialog.BitBtn1->text(), QString("Save"));
    QCOMPARE(dialog.BitBtn2->text(), QString("Cancel"));
    QCOMPARE(dialog.frmConfigComServer->lblCOM->text(), QString("Port:"));
    QCOMPARE(dialog.frmConfigComServer->lblSpeed->text(), QString());
  }

  // The settings command: the dialog opens with the saved values and the
  // check sum hidden; what happens to the settings depends on the answer.
  void settingsCommandSavesOnlyOnOk_data() {
    QTest::addColumn<QString>("choosePort");  // empty: leave the selection
    QTest::addColumn<int>("chooseSpeed");     // 0: leave the selection
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("savedPort");  // empty: nothing saved
    QTest::addColumn<int>("savedSpeed");
    QTest::addColumn<bool>("raises");
    QTest::addColumn<int>("chooseCheckSum");  // 0: leave the selection
    QTest::addColumn<int>("savedCheckSum");
    QTest::newRow("ok with a new choice") << "COM10" << 38400 << true << "COM10" << 38400 << false << 0 << 4;
    QTest::newRow("ok with the saved values") << "" << 0 << true << "COM3" << 9600 << false << 0 << 4;
    QTest::newRow("ok with 2-byte sums") << "" << 0 << true << "COM3" << 9600 << false << 2 << 2;
    QTest::newRow("cancel") << "COM10" << 38400 << false << "" << 0 << false << 2 << 4;
  }
  void settingsCommandSavesOnlyOnOk() {
    QFETCH(QString, choosePort);
    QFETCH(int, chooseSpeed);
    QFETCH(bool, ok);
    QFETCH(QString, savedPort);
    QFETCH(int, savedSpeed);
    QFETCH(int, chooseCheckSum);
    QFETCH(int, savedCheckSum);
    TSettings settings(program_->SettingsFile());
    settings.ComPort = "com3";
    settings.Speed = 9600;
    settings.CheckSumSize = 4;
    bool checkSumShown = false;
    QString shownPort;
    QString shownSpeed;
    QString shownCheckSum;
    WhenModal<TfmChooseComAndSpeed>([&](TfmChooseComAndSpeed* dialog) {
      // The check sum size is set here: an ECR with 2-byte sums needs no
      // hand-edited settings file.
      checkSumShown = dialog->cbCheckSum->isVisible() && dialog->Label1->isVisible();
      shownCheckSum = dialog->cbCheckSum->currentText();
      if (chooseCheckSum != 0) dialog->cbCheckSum->setCurrentText(QString::number(chooseCheckSum));
      TfrmConfigComServer* frame = dialog->frmConfigComServer;
      shownPort = frame->cbComPort->currentText();
      shownSpeed = frame->cbSpeed->currentText();
      if (!choosePort.isEmpty()) frame->cbComPort->setCurrentText(choosePort);
      if (chooseSpeed != 0) frame->cbSpeed->setCurrentText(QString::number(chooseSpeed));
      QTest::mouseClick(ok ? dialog->BitBtn1 : dialog->BitBtn2, Qt::LeftButton);
    });
    const bool saved = TfmChooseComAndSpeed::EditPortSettings(settings, nullptr, kPorts);

    QVERIFY(checkSumShown);
    QCOMPARE(shownCheckSum, QString("4"));
    QCOMPARE(shownPort, QString("COM3"));
    QCOMPARE(shownSpeed, QString("9600"));
    QCOMPARE(saved, !savedPort.isEmpty());
    if (savedPort.isEmpty()) {
      QCOMPARE(settings.ComPort, std::string("com3"));
      QCOMPARE(settings.Speed, 9600);
      QCOMPARE(settings.CheckSumSize, 4);
      QVERIFY(!std::filesystem::exists(program_->SettingsFile()));
      return;
    }
    QCOMPARE(QString::fromStdString(settings.ComPort), savedPort);
    QCOMPARE(settings.Speed, savedSpeed);
    QCOMPARE(settings.CheckSumSize, savedCheckSum);
    TSettings reread(program_->SettingsFile());
    reread.LoadSettings();
    QCOMPARE(QString::fromStdString(reread.ComPort), savedPort);
    QCOMPARE(reread.Speed, savedSpeed);
    QCOMPARE(reread.CheckSumSize, savedCheckSum);
    QCOMPARE(QString::fromStdString(PortStatusText(settings.ComPort, settings.Speed)),
             QString("Serial port: %1 Speed: %2").arg(savedPort).arg(savedSpeed));
  }

  // An installed copy (bin/ with share/tallyra/ beside it) keeps the port
  // chosen in the dialog in the user's config folder, and the next start
  // of the program reads it from there.
  void anInstalledCopySavesThePortInTheUsersConfigFolder() {
    tallyra::testing::TempDir prefix;
    tallyra::testing::TempDir config;
    tallyra::testing::EnvGuard xdg("XDG_CONFIG_HOME", config.Path().c_str());
    std::filesystem::create_directories(prefix.Path() / "bin");
    std::filesystem::create_directories(prefix.Path() / "share/tallyra");
    tallyra::support::OverrideProgramPath(prefix.File("bin/tallyra"));
    {
      TSettings first{std::string()};
      first.LoadSettings();
      WhenModal<TfmChooseComAndSpeed>([&](TfmChooseComAndSpeed* dialog) {
        dialog->frmConfigComServer->cbComPort->setCurrentText("/dev/ttyUSB0");
        dialog->frmConfigComServer->cbSpeed->setCurrentText("9600");
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
      });
      QVERIFY(TfmChooseComAndSpeed::EditPortSettings(first, nullptr, kPorts));
    }
    TSettings next{std::string()};
    next.LoadSettings();
    const std::string settingsFile = next.SettingsFileName();
    tallyra::support::OverrideProgramPath(program_->File("tallyra"));
    QCOMPARE(QString::fromStdString(settingsFile), QString::fromStdString(config.File("tallyra/tallyra.ini")));
    QCOMPARE(QString::fromStdString(next.ComPort), QString("/dev/ttyUSB0"));
    QCOMPARE(next.Speed, 9600);
    QVERIFY(!std::filesystem::exists(prefix.File("bin/tallyra.ini")));
  }

  // A port typed into the box counts when OK is pressed without the box
  // losing its focus first (the button's shortcut, a click into a window
  // that is not active): the typed name is saved, listed or not.
  void aTypedPortIsTakenByOkWithoutLeavingTheBox_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("listed") << "COM10";
    QTest::newRow("not listed") << "/dev/serial/by-id/usb-ECR-if00-port0";
  }
  void aTypedPortIsTakenByOkWithoutLeavingTheBox() {
    QFETCH(QString, typed);
    TSettings settings(program_->SettingsFile());
    settings.ComPort = "COM3";
    settings.Speed = 9600;
    WhenModal<TfmChooseComAndSpeed>([&](TfmChooseComAndSpeed* dialog) {
      dialog->frmConfigComServer->cbComPort->setCurrentText(typed);
      dialog->BitBtn1->click();  // no focus change, no editingFinished
    });
    QVERIFY(TfmChooseComAndSpeed::EditPortSettings(settings, nullptr, kPorts));
    QCOMPARE(QString::fromStdString(settings.ComPort), typed);
    TSettings reread(program_->SettingsFile());
    reread.LoadSettings();
    QCOMPARE(QString::fromStdString(reread.ComPort), typed);
  }

  // Without a speed to store, OK can be neither clicked nor reached with
  // Enter; once one is chosen it saves it.
  void okWaitsForAChoice() {
    TSettings settings(program_->SettingsFile());
    settings.ComPort = "/dev/pts/9";  // not among kPorts: listed all the same
    settings.Speed = 57600;           // not in the list: nothing selected
    bool disabled = false;
    bool stayedOpen = false;
    QString shownPort;
    WhenModal<TfmChooseComAndSpeed>([&](TfmChooseComAndSpeed* dialog) {
      shownPort = dialog->frmConfigComServer->cbComPort->currentText();
      disabled = !dialog->BitBtn1->isEnabled();
      QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
      QTest::keyClick(dialog, Qt::Key_Return);
      stayedOpen = dialog->isVisible();
      dialog->frmConfigComServer->cbSpeed->setCurrentText("19200");
      QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    QVERIFY(TfmChooseComAndSpeed::EditPortSettings(settings, nullptr, kPorts));
    QCOMPARE(shownPort, QString("/dev/pts/9"));
    QVERIFY(disabled);
    QVERIFY(stayedOpen);
    QCOMPARE(settings.ComPort, std::string("/dev/pts/9"));
    QCOMPARE(settings.Speed, 19200);
  }
};

QTEST_MAIN(ChooseComAndSpeedTest)
#include "TfmChooseComAndSpeed_test.moc"
