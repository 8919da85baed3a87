// "Find ECR" in the serial port dialog: the scan runs under the progress
// window over the dialog's ports, the selected one first; the simulated
// ECR is found and selected (its port added to the list when the list
// lacks it); silent and busy ports give the message; Cancel in the
// progress window ends the scan before it has tried every port.
//
// With TALLYRA_SCREENSHOT_DIR set to a folder, the progress window during
// a scan is saved there as a picture (see README).
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "common/RawPty.h"
#include "common/Ser2netServer.h"
#include "gui/GuiTestKit.h"
#include "gui/dialogs/AppMessageBox.h"
#include "gui/dialogs/TfmChooseComAndSpeed.h"
#include "gui/dialogs/TfrmConfigComServer.h"
#include "gui/progress/TSmallProgressForm.h"
#include "gui/widgets/TBitBtn.h"
#include "link/SerialPort.h"
#include "sim/TSimEcr.h"

using namespace tallyra;
using app::ui::TfmChooseComAndSpeed;
using reader::ui::TSmallProgressForm;
using testing::RawPty;
using testing::TMessageRecorder;
using testing::TProgramFolder;
using testing::WhenModal;

namespace {

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

QString Path(const RawPty& pty) { return QString::fromStdString(pty.SlavePath()); }

// True when the scan sent anything to the device side of `pty`.
bool WasTried(RawPty& pty) { return !pty.ReadFor(50).empty(); }

// The status texts the progress window showed, in order, and its title.
struct TSeenProgress {
  QString Title;
  QStringList Statuses;
};

// Records what the progress window shows while it is up; saves it as
// <TALLYRA_SCREENSHOT_DIR>/find-ecr-progress.png when that is set.
void WatchProgress(TSeenProgress& seen) {
  WhenModal<TSmallProgressForm>([&seen](TSmallProgressForm* form) {
    seen.Title = form->windowTitle();
    if (!form->eStat->text().isEmpty()) seen.Statuses << form->eStat->text();
    QObject::connect(form->eStat, &QLineEdit::textChanged, form,
                     [&seen, form](const QString& text) {
                       seen.Statuses << text;
                       const QByteArray folder = qgetenv("TALLYRA_SCREENSHOT_DIR");
                       if (!folder.isEmpty() && seen.Statuses.size() == 2) {
                         form->grab().save(QString::fromLocal8Bit(folder) + "/find-ecr-progress.png");
                       }
                     });
  });
}

sim::TSimOptions EcrAt38400() {
  sim::TSimOptions options;
  options.baud = 38400;
  return options;
}

}  // namespace

class FindEcrTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TProgramFolder> program_;

 private slots:
  void initTestCase() {
    app::ui::SetAppTitle(QStringLiteral("Tallyra v1.2.3"));
    program_ = std::make_unique<TProgramFolder>();
  }
  void cleanupTestCase() { program_.reset(); }

  // The selected port (silent) is tried first, at every speed; then the
  // ECR's port, where ECR 1 answers at once.
  void theSimulatedEcrIsFoundAndSelected() {
    RawPty silent;
    sim::TSimEcr ecr(EcrAt38400());
    const QString ecrPort = QString::fromStdString(ecr.PortPath());
    TfmChooseComAndSpeed dialog(nullptr, QStringList{ecrPort, Path(silent)});
    dialog.HideCheckSum();
    dialog.frmConfigComServer->SetComPort(Path(silent));
    dialog.frmConfigComServer->SetSpeed(1200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    TMessageRecorder messages;
    TSeenProgress seen;
    WatchProgress(seen);
    QCOMPARE(dialog.btnFindEcr->text(), QStringLiteral("Find ECR"));
    QTest::mouseClick(dialog.btnFindEcr, Qt::LeftButton);

    // What was found is said, and selected.
    QCOMPARE(messages.Texts(), QStringList{QStringLiteral("ECR 1 found on %1 at 38400.").arg(ecrPort)});
    QCOMPARE(messages.Messages().front().Kind, app::ui::kMsgInformation);
    QCOMPARE(dialog.frmConfigComServer->cbComPort->currentText(), ecrPort);
    QCOMPARE(dialog.frmConfigComServer->cbSpeed->currentText(), QStringLiteral("38400"));
    QVERIFY(dialog.BitBtn1->isEnabled());
    QVERIFY(dialog.isVisible());  // the dialog waits for OK
    QCOMPARE(seen.Title, QStringLiteral("Find ECR"));
    const QString first = QStringLiteral("Trying %1 at ").arg(Path(silent));
    QCOMPARE(seen.Statuses.value(0), first + "38400 ...");
    QCOMPARE(seen.Statuses.filter(first).size(), 8);  // every speed of the silent port
    QCOMPARE(seen.Statuses.last(), QStringLiteral("Trying %1 at 38400 ...").arg(ecrPort));
    QVERIFY(WasTried(silent));
    // The ECR was taken as ECR 1 and sent nothing but take and free.
    const std::vector<sim::TSimEvent> takes = ecr.Events(sim::TSimEventKind::Take);
    QVERIFY(!takes.empty());
    for (const sim::TSimEvent& take : takes) QCOMPARE(take.number, 1);
    QVERIFY(!ecr.Events(sim::TSimEventKind::Free).empty());
    QVERIFY(ecr.Events(sim::TSimEventKind::Block).empty());
    QVERIFY(ecr.Events(sim::TSimEventKind::Ack).empty());
  }

  // A port found where the list lacks it joins the list in its sorted
  // place and is selected.
  void aFoundPortMissingFromTheListIsAdded() {
    sim::TSimEcr ecr(EcrAt38400());
    const QString ecrPort = QString::fromStdString(ecr.PortPath());
    TfmChooseComAndSpeed dialog(nullptr, QStringList{QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0")});
    QVERIFY(ecrPort.startsWith(QStringLiteral("/dev/pts/")));
    QVERIFY(!Items(dialog.frmConfigComServer->cbComPort).contains(ecrPort));
    TMessageRecorder messages;
    dialog.FindEcr({ecrPort});

    QCOMPARE(messages.Texts(), QStringList{QStringLiteral("ECR 1 found on %1 at 38400.").arg(ecrPort)});
    // The entry that adds a network port stays last.
    QCOMPARE(Items(dialog.frmConfigComServer->cbComPort),
             QStringList({ecrPort, "/dev/ttyUSB0", "COM3", "Add network port..."}));
    QCOMPARE(dialog.frmConfigComServer->cbComPort->currentText(), ecrPort);
    QCOMPARE(dialog.frmConfigComServer->GetSpeed(), 38400);
  }

  // Behind a raw TCP line the speed is the server's: the port is
  // selected, the chosen speed stays, and the message says so.
  void aRawTcpPortIsFoundWithoutASpeed() {
    if (testing::Ser2netServer::Program().empty()) QSKIP(testing::Ser2netServer::kMissing);
    sim::TSimEcr ecr(EcrAt38400());
    testing::Ser2netServer server(ecr.SlavePath(), testing::Ser2netServer::Mode::RawTcp);
    const QString port = QString::fromStdString(server.PortName());
    TfmChooseComAndSpeed dialog(nullptr, QStringList{QStringLiteral("/dev/ttyS0")});
    dialog.frmConfigComServer->SetSpeed(9600);
    TMessageRecorder messages;
    dialog.FindEcr({port});

    QCOMPARE(messages.Texts(),
             QStringList{QStringLiteral("ECR 1 found on %1.\nOver %1 the line's speed is set on the server: Tallyra "
                                        "cannot tell it. Use the server's speed (--speed, or Speed in the settings).")
                             .arg(port)});
    QCOMPARE(dialog.frmConfigComServer->cbComPort->currentText(), port);
    QCOMPARE(dialog.frmConfigComServer->GetSpeed(), 9600);
  }

  // Nothing answers: the selection stays, and the message says how many
  // ports were tried and which busy ones were skipped.
  void nothingFoundGivesTheMessage() {
    RawPty silent;
    RawPty held;
    link::SerialPort other;  // another program's hold on the port
    QCOMPARE(other.Open(held.SlavePath()), 0);
    TfmChooseComAndSpeed dialog(nullptr, QStringList{Path(silent), Path(held)});
    dialog.frmConfigComServer->SetComPort(Path(held));
    dialog.frmConfigComServer->SetSpeed(9600);
    TMessageRecorder messages;
    QTest::mouseClick(dialog.btnFindEcr, Qt::LeftButton);

    QCOMPARE(messages.Texts(),
             QStringList{QStringLiteral("No ECR answered on the 1 port(s) tried.\n"
                                        "1 busy port(s) skipped (held by another program): %1.")
                             .arg(Path(held))});
    QCOMPARE(messages.Messages().front().Kind, app::ui::kMsgWarning);
    QVERIFY(WasTried(silent));
    QCOMPARE(dialog.frmConfigComServer->cbComPort->currentText(), Path(held));
    QCOMPARE(dialog.frmConfigComServer->cbSpeed->currentText(), QStringLiteral("9600"));
  }

  // No port could be tried: the message says so (not "on the 0 port(s)
  // tried") and why each port could not be used.
  void portsThatCannotBeUsedAreNamedWithTheirReason() {
    const QString missing = QStringLiteral("/nonexistent/ttyMissing0");
    TfmChooseComAndSpeed dialog(nullptr, QStringList{missing});
    TMessageRecorder messages;
    dialog.FindEcr({missing});
    QCOMPARE(messages.Texts().size(), 1);
    const QString text = messages.Texts().front();
    QVERIFY2(text.startsWith(QStringLiteral("No port could be tried.\n1 port(s) could not be used: ")), qPrintable(text));
    QVERIFY2(text.contains(missing) && text.contains(QStringLiteral("No such file or directory")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("0 port(s)")));
  }

  void anEmptyListGivesTheMessage() {
    TfmChooseComAndSpeed dialog(nullptr, QStringList{});
    TMessageRecorder messages;
    QTest::mouseClick(dialog.btnFindEcr, Qt::LeftButton);
    QCOMPARE(messages.Texts(), QStringList{QStringLiteral("There are no serial ports to search.")});
  }

  // Cancel in the progress window while the first port is tried: the scan
  // ends there, long before the other silent ports are reached, and
  // nothing is selected or said.
  void cancelStopsTheScan() {
    constexpr int kPorts = 12;
    std::vector<std::unique_ptr<RawPty>> silent;
    QStringList ports;
    for (int i = 0; i < kPorts; ++i) {
      silent.push_back(std::make_unique<RawPty>());
      ports << Path(*silent.back());
    }
    TfmChooseComAndSpeed dialog(nullptr, ports);
    dialog.frmConfigComServer->SetComPort(ports.front());
    TMessageRecorder messages;
    QString statusAtCancel;
    WhenModal<TSmallProgressForm>([&statusAtCancel](TSmallProgressForm* form) {
      QVERIFY(testing::WaitUntil([form] { return !form->eStat->text().isEmpty(); }));
      statusAtCancel = form->eStat->text();
      form->btnCancel->click();
    });
    QTest::mouseClick(dialog.btnFindEcr, Qt::LeftButton);

    QVERIFY2(statusAtCancel.startsWith(QStringLiteral("Trying %1 at ").arg(ports.front())),
             qPrintable(statusAtCancel));
    QCOMPARE(messages.Texts(), QStringList());
    QCOMPARE(dialog.frmConfigComServer->cbComPort->currentText(), ports.front());
    QCOMPARE(dialog.frmConfigComServer->cbSpeed->currentIndex(), -1);
    QVERIFY(WasTried(*silent.front()));
    int tried = 0;
    for (const auto& pty : silent) tried += WasTried(*pty) ? 1 : 0;
    QVERIFY2(tried < kPorts / 2, qPrintable(QString::number(tried)));
    QVERIFY(!WasTried(*silent.back()));
  }
};

QTEST_MAIN(FindEcrTest)
#include "TfmChooseComAndSpeedFindEcr_test.moc"
