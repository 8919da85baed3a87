// The main window: start-up with and without "Strings.ini" and settings,
// decoding into lbResult (and a failed decoding), save with the replace
// question, printing to a PDF file, the About box with its dump, the
// recorder search in the background, burning with its progress window and
// its result, exit.
//
// With TALLYRA_SCREENSHOT_DIR set to a folder, the burn progress window
// and the burn's result message are saved there as pictures (see README).
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "app/EEmptyReport.h"
#include "common/CurrentDirGuard.h"
#include "common/ScriptedRunner.h"
#include "gui/GuiTestKit.h"
#include "gui/dialogs/TfmAbout.h"
#include "gui/dialogs/TfmTypeReport.h"
#include "gui/dialogs/TfrmChoiseDir.h"
#include <QDir>
#include <QLibraryInfo>
#include "gui/dialogs/TfmChooseComAndSpeed.h"
#include "gui/mainwindow/TSpeedButton.h"
#include "gui/mainwindow/TfmMain.h"
#include "gui/progress/TBurnProgressForm.h"
#include "gui/widgets/TBitBtn.h"
#include "gui/widgets/TURLLabel.h"
#include "link/PortMessages.h"
#include "reader/TMemoryStream.h"

using namespace tallyra;
using app::ui::TfmMain;
using testing::CurrentDirGuard;
using testing::TempDir;
using testing::TMessageRecorder;
using testing::TProgramFolder;
using testing::WaitUntil;
using testing::WhenModal;

namespace {

// NR01 names the report; SUMA shows "@" as blanks and 0x85 as " PL ";
// 0x29 is L with stroke (0xA3 in code page 1250); END is dropped.
const std::string kReport = "NR01\r\nSUMA@@12.50\x85\r\n)ODZ\r\nEND\r\n";
// The lines the decoder should keep from kReport, still as code page 1250 bytes: the name line and
// END are gone, "@" became two spaces, 0x85 became " PL " and ")" became 0xA3. lbResult shows the
// second one converted to "ŁODZ".
const std::vector<std::string> kReportLines = {"SUMA  12.50 PL ", "\xA3ODZ"};

// Builds the window's setup inside `program`, with burn staging in its "staging" subfolder.
// Without `burnDevice`, the burn program points at a path in the program folder;
// startsWithDefaults shows that the burn button then stays hidden. With one, that device is used
// and the default program stays. A null `runner` leaves the setup's runner empty.
app::ui::TfmMainSetup SetupIn(const TProgramFolder& program, const std::string& burnDevice = {},
                              std::shared_ptr<testing::TestRunner> runner = nullptr) {
  app::ui::TfmMainSetup setup;
  setup.BurnOptions.stagingFolder = program.File("staging");
  if (burnDevice.empty()) {
    setup.BurnOptions.program = program.File("no-burning-program");
  } else {
    setup.BurnOptions.device = burnDevice;
  }
  setup.BurnOptions.runner = std::move(runner);
  return setup;
}

// Looks only on PATH, so the burn tests skip on machines without xorriso instead of failing.
bool HaveXorriso() { return !QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty(); }

// Saves `widget` as <TALLYRA_SCREENSHOT_DIR>/<name>.png when that is set.
void Screenshot(QWidget* widget, const char* name) {
  // An unset or empty variable both give an empty array, so no picture is taken unless a folder is
  // named.
  const QByteArray folder = qgetenv("TALLYRA_SCREENSHOT_DIR");
  if (!folder.isEmpty()) widget->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}


// Exceptions from DecodeReport pass straight through; the empty-report tests rely on that to see
// EEmptyReport.
void Decode(TfmMain& window, const std::string& bytes) {
  reader::TMemoryStream stream(bytes);
  window.DecodeReport(stream);
}

// A window with a recorder (an image file) whose search has answered, and
// the report decoded.
struct BurnReady {
  // The initializer list reads `program` to build `image` and the setup. This works only because
  // members are built in declaration order: program, then image, then window. Moving a field above
  // `program` would use it before it exists.
  explicit BurnReady(std::shared_ptr<testing::TestRunner> runner = nullptr)
      : image(program.File("disc.iso")), window(SetupIn(program, "stdio:" + image, std::move(runner))) {
    // The recorder search runs in the background, so the burn action can only be enabled once
    // BurnerChecked reports its answer.
    QVERIFY(WaitUntil([this] { return window.BurnerChecked(); }));
    Decode(window, kReport);
    QVERIFY(window.acBurn->isEnabled());
  }
  TProgramFolder program;
  std::string image;
  TfmMain window;
};

// Returns the visible texts of the list in row order, so a whole report can be compared in one
// QCOMPARE.
QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

QString PdfText(const QString& pdf) {
  QProcess process;
  // "-layout" keeps each printed line on one text line, and "-" sends the text to standard output
  // instead of a file.
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  // Waits at most 30 seconds. If pdftotext does not run or does not finish, the output read below
  // is empty and the caller's comparison fails.
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPageCount(const QString& pdf) {
  QFile file(pdf);
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  int pages = 0;
  // Each page object carries "/Type /Page", but so does the pages tree node, as "/Type /Pages".
  // The string is 11 bytes long, so the byte at at+11 tells them apart: a trailing "s" is skipped,
  // and anything else counts as a page.
  for (qsizetype at = bytes.indexOf("/Type /Page"); at >= 0; at = bytes.indexOf("/Type /Page", at + 1)) {
    if (bytes.mid(at + 11, 1) != "s") ++pages;
  }
  return pages;
}

// Prints the current report into `pdf` as if the user had chosen a PDF
// file in the print dialog.
void PrintToPdf(TfmMain& window, const QString& pdf) {
  // Stands in for the print dialog. Returning true means the user accepted, so the window prints
  // into the PDF set here; aCancelledPrintDialogPrintsNothing returns false to stand for Cancel.
  window.ExecPrintDialog = [pdf](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  window.acPrint->trigger();
}

}  // namespace

class TfmMainTest : public QObject {
  Q_OBJECT

 private slots:
  // Port messages are global and aStringsFileRenames replaces some of them from Strings.ini, so
  // each test starts again from the built-in texts.
  void cleanup() { link::ResetPortMessages(); }

  void startsWithDefaultsWithoutStringsAndSettings() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    QCOMPARE(window.windowTitle(), QStringLiteral("Tallyra v1.2.3"));
    QCOMPARE(window.StBarPanel0->text(), QStringLiteral("Serial port:  COM1 Speed:  38400"));
    QCOMPARE(window.StBarPanel1->text(), QString());
    QCOMPARE(window.CheckSumSize, 4);
    QCOMPARE(window.SpeedButton1->text(), QStringLiteral("Read FM from ECR"));
    QCOMPARE(window.btnSave->text(), QStringLiteral("Save the report in file"));
    QCOMPARE(window.btnPrint->text(), QStringLiteral("Print"));
    QCOMPARE(window.btnExit->text(), QStringLiteral("Exit"));
    QCOMPARE(window.File1->title(), QStringLiteral("&File"));
    QCOMPARE(window.Settings1->title(), QStringLiteral("&Settings"));
    QCOMPARE(window.Help1->title(), QStringLiteral("&Help"));
    QCOMPARE(window.About1->text(), QStringLiteral("&About..."));
    QVERIFY(window.acReadFM->isEnabled());
    // Nothing has been decoded yet, so save, print and burn all start disabled; only reading is
    // offered.
    for (QAction* action : {window.acSave, window.acPrint, window.acBurn}) QVERIFY(!action->isEnabled());
    QVERIFY(!window.btnSave->isEnabled());
    QVERIFY(!window.Savethereportinfile1->isEnabled());
    QCOMPARE(window.lbResult->count(), 0);
    QVERIFY(testing::HasEqualColumns(window.lbResult->font()));
    QCOMPARE(window.lbResult->font().pixelSize(), 13);
    QCOMPARE(window.FileExistsText, std::string(" already exists. Do you want to replace it?"));
    QVERIFY(!std::filesystem::exists(program.SettingsFile()));
    // No recorder: no burn button, no burn menu entry, and Print and Exit
    // close the gap.
    QVERIFY(window.btnBurnCD->isHidden());
    QCOMPARE(window.btnSave->x(), 109);
    QCOMPARE(window.btnPrint->x(), 218);
    QCOMPARE(window.btnExit->x(), 328);
    // Every caption fits its button, broken into lines where needed.
    for (QToolButton* button : {window.SpeedButton1, window.btnSave, window.btnPrint, window.btnExit}) {
      const QFontMetrics metrics(button->font());
      // The caption is wrapped for the button's width less 8 pixels. Each resulting line must then
      // fit the full width, so no text is cut off.
      const QString shown = app::ui::TSpeedButton::ShownCaption(button->text(), metrics, button->width() - 8);
      for (const QString& line : shown.split(QLatin1Char('\n'))) {
        QVERIFY2(metrics.horizontalAdvance(line) <= button->width(), qPrintable(line));
      }
    }
    // At 60 pixels "Save the report in file" cannot fit on one line, so ShownCaption breaks it
    // after "Save the".
    QCOMPARE(app::ui::TSpeedButton::ShownCaption(QStringLiteral("Save the report in file"),
                                                 QFontMetrics(window.btnSave->font()), 60),
             QStringLiteral("Save the\nreport in file"));
    QVERIFY(!window.acBurn->isVisible());
    QVERIFY(!window.BurnthereportinCD1->isVisible());
    // The hidden checks above could pass only because the search had not answered yet. This waits
    // for its answer, then checks that a failed search still shows no burn entry.
    QVERIFY(WaitUntil([&] { return window.BurnerChecked(); }));
    QVERIFY(window.btnBurnCD->isHidden());
    QVERIFY(!window.BurnthereportinCD1->isVisible());
  }

  void aStringsFileRenamesButtonsAndMenusButNotTheActions() {
    TProgramFolder program;
    program.WriteStrings(
        "[fmMain]\n"
        "SpeedButton1=Czytaj raport\n"
        "btnExit=Koniec\n"
        "File1=&Plik\n"
        "Savethereportinfile1=Zapisz\n"
        "STR_SERIAL_PORT=Port:\n"
        "STR_SPEED=Prędkość:\n"
        "STR_FILE_NAME=Plik %s:\n"
        "FILE_EXSIST=\" już istnieje.\"\n"
        "WAIT_FIRST_BYTES=Czekam na kasę\n"
        "UNABLE_OPEN_PORT=Nie można otworzyć\n"
        "[SmallProgressForm]\n"
        "Caption=Odczyt\n");
    // Settings are read with CRLF line ends. The port, speed and checksum size below all come from
    // this file, not from the defaults.
    program.Dir().Write("tallyra.ini", "[Settings]\r\nCOM=COM2\r\nSpeed=9600\r\nCheckSum=2\r\n");
    TfmMain window(SetupIn(program));
    QCOMPARE(window.SpeedButton1->text(), QStringLiteral("Czytaj raport"));
    QCOMPARE(window.btnExit->text(), QStringLiteral("Koniec"));
    // btnSave has no key in the strings file, so it keeps its default caption, while the renamed
    // SpeedButton1 shows that only the keys given change.
    QCOMPARE(window.btnSave->text(), QStringLiteral("Save the report in file"));
    QCOMPARE(window.File1->title(), QStringLiteral("&Plik"));
    QCOMPARE(window.Savethereportinfile1->text(), QStringLiteral("Zapisz"));
    // The strings file renames the button, but the action it triggers keeps its own text.
    QCOMPARE(window.acReadFM->text(), QStringLiteral("Read FM from ECR"));
    QCOMPARE(window.acSave->text(), QStringLiteral("Save the report in file"));
    QCOMPARE(window.StBarPanel0->text(), QStringLiteral("Port: COM2 Prędkość: 9600"));
    QCOMPARE(window.CheckSumSize, 2);
    // The [SmallProgressForm] Caption is kept for the progress window of a read; it is not applied
    // to the main window.
    QCOMPARE(window.ReadCaption, std::string("Odczyt"));  // the read's progress window
    // The [fmMain] message keys also replace the link layer's port messages. UNABLE_OPEN_PORT gets
    // the port name appended after a space.
    QCOMPARE(link::PortMessage(link::WAIT_FIRST_BYTES), std::string("Czekam na kasę"));
    QCOMPARE(link::PortMessage(link::UNABLE_OPEN_PORT, std::string("/dev/ttyS1")),
             std::string("Nie można otworzyć /dev/ttyS1"));
    Decode(window, kReport);
    // STR_FILE_NAME is used as given: "%s" is not filled in, and the file name follows after one
    // space.
    QCOMPARE(window.StBarPanel1->text(), QStringLiteral("Plik %s: NR01.txt"));
  }

  void decodingShowsTheLinesAndTheFileName() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    // lbResult shows the 0xA3 byte as "Ł", while ReportLines on the next line keeps the raw code
    // page bytes.
    QCOMPARE(Items(window.lbResult), (QStringList{QStringLiteral("SUMA  12.50 PL "), QStringLiteral("ŁODZ")}));
    QCOMPARE(window.ReportLines(), kReportLines);
    QCOMPARE(window.ReportFileName, std::string("NR01.txt"));
    QCOMPARE(window.StBarPanel1->text(), QStringLiteral("File name: NR01.txt"));
    // The first line is selected after decoding.
    QCOMPARE(window.lbResult->currentRow(), 0);
    QVERIFY(window.acSave->isEnabled());
    QVERIFY(window.acPrint->isEnabled());
    QVERIFY(window.btnPrint->isEnabled());
    // No burner was found with the default setup, so burning stays off even with a report.
    QVERIFY(!window.acBurn->isEnabled());  // no burner
  }

  // A report that cannot be decoded changes nothing: before the first
  // report nothing can be saved and no file name shows (a one-line report
  // used to put its name in the status bar); after a good one, that one
  // stays in full, so Save writes it and never an empty file.
  void aReportWithoutLinesRaisesAndChangesNothingVisible_data() {
    QTest::addColumn<QByteArray>("bytes");
    // No CRLF at all. The explicit length of 5 is needed because the literal starts with a zero
    // byte and would otherwise give an empty array.
    QTest::newRow("no line") << QByteArray("\0rest", 5);
    // Only the name line, which is never shown.
    QTest::newRow("one line") << QByteArray("ONLY\r\n");
    // A name line and END, which is dropped, leave no lines to show.
    QTest::newRow("two lines") << QByteArray("NR02\r\nEND\r\n");
    // A zero byte at offset 0 ends what is shown before anything starts, even though lines follow
    // it.
    QTest::newRow("a zero byte first") << QByteArray("\0NR02\r\nA\r\nEND\r\n", 15);
  }
  void aReportWithoutLinesRaisesAndChangesNothingVisible() {
    QFETCH(QByteArray, bytes);
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    QVERIFY_THROWS_EXCEPTION(app::EEmptyReport, Decode(window, bytes.toStdString()));
    QCOMPARE(window.lbResult->count(), 0);
    QCOMPARE(window.StBarPanel1->text(), QString());
    QCOMPARE(window.ReportFileName, std::string());
    for (QAction* action : {window.acSave, window.acPrint, window.acBurn}) QVERIFY(!action->isEnabled());

    Decode(window, kReport);
    // A failing decode after a good one must leave the first report intact, both on screen and for
    // Save below.
    QVERIFY_THROWS_EXCEPTION(app::EEmptyReport, Decode(window, bytes.toStdString()));
    QCOMPARE(Items(window.lbResult), (QStringList{QStringLiteral("SUMA  12.50 PL "), QStringLiteral("ŁODZ")}));
    QCOMPARE(window.StBarPanel1->text(), QStringLiteral("File name: NR01.txt"));
    QCOMPARE(window.ReportFileName, std::string("NR01.txt"));
    QVERIFY(window.acSave->isEnabled() && window.acPrint->isEnabled());
    TempDir folder;
    // ChooseFolder replaces the folder dialog. A value means a folder was chosen; an empty
    // optional means the user called it off, as in aCancelledFolderChoiceSavesNothing.
    window.ChooseFolder = [&folder] { return std::optional<QString>(QString::fromStdString(folder.Path().string())); };
    window.acSave->trigger();
    // The file is written with CRLF after each line and in code page 1250 bytes, as ReportLines
    // holds them.
    QCOMPARE(TempDir::Read(folder.File("NR01.txt")), std::string("SUMA  12.50 PL \r\n\xA3ODZ\r\n"));
    QVERIFY(!std::filesystem::exists(folder.File("_")));
  }

  void aNewReportReplacesTheOldOne() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    Decode(window, "NR02\r\nONE\r\nEND\r\n");
    QCOMPARE(Items(window.lbResult), QStringList{QStringLiteral("ONE")});
    QCOMPARE(window.StBarPanel1->text(), QStringLiteral("File name: NR02.txt"));
    QVERIFY(window.acSave->isEnabled());
  }

  // A zero byte ends what is shown; the status bar says so.
  void aZeroByteIsShownInTheStatusBar() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    // The length 18 must be given because of the embedded zero byte. The bytes are NR03\r\n (0 to
    // 5), A\r\n (6 to 8), B\r\n (9 to 11), then C at 12 and the zero at 13, followed by the 4
    // bytes "tail". C has no line end before the zero byte and is not among the items.
    Decode(window, std::string("NR03\r\nA\r\nB\r\nC\0tail", 18));
    QCOMPARE(Items(window.lbResult), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(window.StBarPanel1->text(),
             QStringLiteral("File name: NR03.txt  The report has a zero byte at offset 13; the 4 bytes after it are "
                            "not shown (\"Fiscal.bin\" keeps them)."));
  }

  void savingAsksBeforeReplacingAFile() {
    TProgramFolder program;
    TempDir folder;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    const QString chosen = QString::fromStdString(folder.Path().string()) + QStringLiteral("/");
    window.ChooseFolder = [chosen] { return std::optional<QString>(chosen); };
    const std::string saved = "SUMA  12.50 PL \r\n\xA3ODZ\r\n";
    const std::string file = folder.File("NR01.txt");
    {
      // Each recorder lives in its own block, so its message count covers only the trigger inside
      // it. This first save goes into an empty folder, so nothing is asked.
      TMessageRecorder nothingAsked;
      window.acSave->trigger();
      QCOMPARE(TempDir::Read(file), saved);
      QCOMPARE(nothingAsked.Messages().size(), std::size_t(0));
    }
    folder.Write("NR01.txt", "older");
    {
      // The recorder answers the first question with No, so the older file must stay as it is.
      TMessageRecorder answeredNo({app::ui::IDNO});
      window.acSave->trigger();
      QCOMPARE(TempDir::Read(file), std::string("older"));
      QCOMPARE(answeredNo.Messages().size(), std::size_t(1));
      const app::ui::TAppMessage question = answeredNo.Messages().at(0);
      // FileExistsText begins with one space and the window adds another after the path, which
      // gives the two spaces here.
      QCOMPARE(question.Text, QString::fromStdString(file) +
                                  QStringLiteral("  already exists. Do you want to replace it?"));
      QCOMPARE(question.Kind, app::ui::kMsgWarning);
      // Yes / No, No the default: Enter never replaces a file.
      QCOMPARE(question.Flags, app::ui::MB_YESNO | app::ui::MB_DEFBUTTON2);
      QCOMPARE(question.Caption, QStringLiteral("Tallyra v1.2.3"));
      QCOMPARE(question.Window, static_cast<QWidget*>(&window));
    }
    {
      // Answering Yes replaces "older" with the report.
      TMessageRecorder answeredYes({app::ui::IDYES});
      window.acSave->trigger();
      QCOMPARE(TempDir::Read(file), saved);
      QCOMPARE(answeredYes.Messages().size(), std::size_t(1));
    }
  }

  // The report's name comes in code page 1250; the file written, and the
  // name the question shows, is its UTF-8 name.
  void savingANationalNameWritesTheUtf8NameThatIsShown() {
    TProgramFolder program;
    TempDir folder;
    TfmMain window(SetupIn(program));
    Decode(window, ")]D_\r\nA\r\nEND\r\n");  // the ECR's ŁÓDŹ
    window.ChooseFolder = [&folder] { return std::optional<QString>(QString::fromStdString(folder.Path().string())); };
    // The report's name converted to UTF-8 is also the file's name on disk.
    const std::string file = folder.File("\xC5\x81\xC3\x93" "D\xC5\xB9.txt");  // ŁÓDŹ.txt
    QCOMPARE(window.StBarPanel1->text(), QStringLiteral("File name: ŁÓDŹ.txt"));
    window.acSave->trigger();
    QCOMPARE(TempDir::Read(file), std::string("A\r\n"));
    // The second save finds that file and asks, and the question shows the same UTF-8 path.
    TMessageRecorder answeredNo({app::ui::IDNO});
    window.acSave->trigger();
    QCOMPARE(answeredNo.Messages().size(), std::size_t(1));
    QCOMPARE(answeredNo.Messages().at(0).Text,
             QString::fromStdString(file) + QStringLiteral("  already exists. Do you want to replace it?"));
  }

  void aBlankFirstLineShowsTheNameTheReportIsSavedUnder() {
    TProgramFolder program;
    TempDir folder;
    TfmMain window(SetupIn(program));
    // A first line of only blanks gives no name, so "report.txt" is used both in the status bar
    // and for the file.
    Decode(window, "   \r\nA\r\nEND\r\n");
    QCOMPARE(window.StBarPanel1->text(), QStringLiteral("File name: report.txt"));
    window.ChooseFolder = [&folder] { return std::optional<QString>(QString::fromStdString(folder.Path().string())); };
    window.acSave->trigger();
    QCOMPARE(TempDir::Read(folder.File("report.txt")), std::string("A\r\n"));
  }

  void aCancelledFolderChoiceSavesNothing() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    bool asked = false;
    window.ChooseFolder = [&asked] {
      asked = true;
      return std::optional<QString>();
    };
    TMessageRecorder messages;
    CurrentDirGuard inProgramFolder(program.Dir().Path());
    window.acSave->trigger();
    QVERIFY(asked);
    QVERIFY(!std::filesystem::exists(program.File("NR01.txt")));
    QCOMPARE(messages.Messages().size(), std::size_t(0));
  }

  void aFolderThatCannotBeWrittenShowsTheError() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    // The folder is never created, so the file cannot be opened and the window must report that as
    // an error message rather than fail quietly.
    const QString missing = QString::fromStdString(program.File("no-such-folder"));
    window.ChooseFolder = [missing] { return std::optional<QString>(missing); };
    TMessageRecorder messages;
    window.acSave->trigger();
    QCOMPARE(messages.Messages().size(), std::size_t(1));
    QVERIFY2(messages.Texts().at(0).startsWith(QStringLiteral("Cannot create file \"") + missing),
             qPrintable(messages.Texts().at(0)));
    QCOMPARE(messages.Messages().at(0).Kind, app::ui::kMsgError);
  }

  void printsTheReportLinesToAPdfFile() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
      // Without pdftotext the printed text cannot be read back, so the test skips instead of
      // failing.
      QSKIP("pdftotext (poppler-utils, see scripts/setup-deps) is needed to read the PDF back");
    }
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    const QString pdf = QString::fromStdString(program.File("report.pdf"));
    TMessageRecorder messages;
    PrintToPdf(window, pdf);
    QCOMPARE(messages.Messages().size(), std::size_t(0));
    // The PDF reader spaces text by its own measure: compare words.
    QStringList lines;
    for (const QString& line : PdfText(pdf).split(QLatin1Char('\n'))) {
      // simplified() folds the reader's spacing into single blanks and blank lines are left out,
      // so only the words are compared.
      if (!line.simplified().isEmpty()) lines << line.simplified();
    }
    // A header with the report's name and the page's number, then the lines.
    QCOMPARE(lines, (QStringList{QStringLiteral("NR01.txt page 1 of 1"), QStringLiteral("SUMA 12.50 PL"),
                                 QStringLiteral("ŁODZ")}));
    // 15 mm margins.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setOutputFileName(QString::fromStdString(program.File("probe.pdf")));
    window.PrintLines(probe, window.ReportLines());
    const QMarginsF margins = probe.pageLayout().margins(QPageLayout::Millimeter);
    QCOMPARE(margins, QMarginsF(15, 15, 15, 15));
  }

  // (A report without lines is never decoded, so there is no empty job to
  // print: see aReportWithoutLinesRaisesAndChangesNothingVisible.)
  void aLongReportGoesOnNewPages() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    std::string longReport = "LONG\r\n";
    // 150 numbered lines plus the header are more than one page holds here. The test asks only for
    // at least two pages, not an exact count.
    for (int i = 0; i < 150; ++i) longReport += "LINE " + std::to_string(i) + "\r\n";
    longReport += "END\r\n";
    Decode(window, longReport);
    TMessageRecorder messages;
    const QString longPdf = QString::fromStdString(program.File("long.pdf"));
    PrintToPdf(window, longPdf);
    const int pages = PdfPageCount(longPdf);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
      const QString text = PdfText(longPdf);
      // Every page header carries the total page count, so both the first and the last page must
      // say "of" the count found in the file.
      QVERIFY(text.contains(QStringLiteral("page 1 of %1").arg(pages)));
      QVERIFY(text.contains(QStringLiteral("page %1 of %1").arg(pages)));
      // The report name appears once per page header, so its count equals the page count.
      QCOMPARE(text.count(QStringLiteral("LONG.txt")), pages);
    }
    QCOMPARE(messages.Messages().size(), std::size_t(0));
  }

  void aPrinterThatFailsGivesErrorPrintingText() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    TMessageRecorder messages;
    // The folder in the output path does not exist, so printing fails and only the one error text
    // is shown.
    PrintToPdf(window, QString::fromStdString(program.File("no-such-folder/report.pdf")));
    QCOMPARE(messages.Texts(), QStringList{QStringLiteral("Error Printing text.")});
  }

  void aCancelledPrintDialogPrintsNothing() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    const QString pdf = QString::fromStdString(program.File("report.pdf"));
    // The output file is set, but the hook returns false as Cancel would, so nothing may be
    // written there.
    window.ExecPrintDialog = [pdf](QPrinter& printer) {
      printer.setOutputFileName(pdf);
      return false;
    };
    window.acPrint->trigger();
    QVERIFY(!QFile::exists(pdf));
  }

  // Opening the About box writes nothing, even in a folder that cannot be
  // written; its button "Export texts for translation..." writes both
  // translation templates into the folder the user chooses.
  void theAboutBoxShowsItsTextsAndExportsThemOnlyWhenAsked() {
    TProgramFolder program;
    program.WriteStrings("[fmAbout]\nbtnOK=Close\n");
    TempDir workingDir;
    TempDir exportDir;
    std::filesystem::permissions(workingDir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    CurrentDirGuard inWorkingDir(workingDir.Path());
    TfmMain window(SetupIn(program));
    QString caption, ok, site, siteTarget, mailTarget, files, exportText;
    bool iconShown = false;
    bool writtenOnOpening = true;
    TMessageRecorder recorder;
    WhenModal<app::ui::TfmAbout>([&](app::ui::TfmAbout* about) {
      // Lets events queued by the opening run before the folder and the recorder are checked.
      QTest::qWait(20);
      // Opening counts as writing if any file appeared or any message, such as an error about a
      // failed write, was shown.
      writtenOnOpening = !std::filesystem::is_empty(workingDir.Path()) || !recorder.Messages().empty();
      exportText = about->btnExportTexts->text();
      bool asked = false;
      about->ChooseExportFolder = [&] {
        asked = true;
        return std::optional<QString>();
      };
      about->btnExportTexts->click();  // called off: nothing written
      QVERIFY(asked);
      QVERIFY(std::filesystem::is_empty(exportDir.Path()));
      // The second click returns the export folder, so both templates are written there and one
      // "Written:" message is shown.
      about->ChooseExportFolder = [&] { return std::optional<QString>(QString::fromStdString(exportDir.Path().string())); };
      about->btnExportTexts->click();
      caption = about->windowTitle();
      iconShown = !about->imgIcon->pixmap().isNull() && about->imgIcon->isVisible();
      files = about->lblFilesInUse->isVisible() ? about->lblFilesInUse->text() : QString();
      ok = about->btnOK->text();
      site = about->lblSite->text();
      siteTarget = about->lblSite->URLText;
      mailTarget = about->lblMail->URLText;
      // Optional picture of the box, taken only when this variable names a file.
      if (const QByteArray shot = qgetenv("TALLYRA_ABOUT_SCREENSHOT"); !shot.isEmpty()) {
        about->grab().save(QString::fromLocal8Bit(shot));
      }
      about->btnOK->click();
    });
    window.About1->trigger();
    // Write access is given back before any check, because a failing QVERIFY returns at once and
    // the temporary folder must still be removable.
    std::filesystem::permissions(workingDir.Path(), std::filesystem::perms::owner_all);
    QVERIFY(!writtenOnOpening);
    QCOMPARE(exportText, QStringLiteral("Export texts for translation..."));
    QCOMPARE(recorder.Texts(), QStringList{QString::fromStdString("Written: " + exportDir.File("fmAbout.ini") + " and " +
                                                                  exportDir.File("fmAbout.txt"))});
    QVERIFY(std::filesystem::is_empty(workingDir.Path()));
    QCOMPARE(caption, QStringLiteral("About"));
    QVERIFY(iconShown);
    QVERIFY(!window.windowIcon().isNull());
    // This copy's folder is writable: its files are beside it.
    QCOMPARE(files, QString::fromStdString("Settings: " + program.SettingsFile() + "\nLog: " + program.File("tallyra.log") +
                                           "\nTexts: " + program.File("Strings.ini")));
    QCOMPARE(ok, QStringLiteral("Close"));
    QCOMPARE(siteTarget, site);
    QCOMPARE(mailTarget, QStringLiteral("mailto:support@tallyra.example"));
    const std::string ini = TempDir::Read(exportDir.File("fmAbout.ini"));
    // The exported ini must begin with its section and exactly these CRLF lines, in this order.
    QVERIFY2(ini.rfind("[fmAbout]\r\nbtnOK = Close\r\nbtnOK = Close\r\nlblCompany = Tallyra\r\nlblSite = "
                       "https://tallyra.example\r\n",
                       0) == 0,
             ini.c_str());
    const std::size_t fax = ini.find("lblFax = ");
    const std::size_t email = ini.find("lblEmail1 = e-mail:\r\n");
    const std::size_t mail = ini.find("lblMail = support@tallyra.example\r\n");
    QVERIFY(ini.find("lblAddress = ") < ini.find("lblPhones = "));
    QVERIFY(ini.find("lblPhones = ") < fax);
    QVERIFY(fax < email && email < mail);
    QVERIFY(ini.find("btnExportTexts = Export texts for translation...\r\n") > mail);
    // 11 lines: the section header plus 10 entries (btnOK twice, lblCompany, lblSite, lblAddress,
    // lblPhones, lblFax, lblEmail1, lblMail, btnExportTexts).
    QCOMPARE(std::count(ini.begin(), ini.end(), '\n'), 11);
    const std::string source = TempDir::Read(exportDir.File("fmAbout.txt"));
    QVERIFY(source.rfind("   btnOK.Caption := IniF.ReadString('fmAbout', 'btnOK' , 'Close');\r\n", 0) == 0);
    // The source template has one line per entry, with no section line, so 10 lines; its first
    // reads btnOK with "Close" as the default.
    QCOMPARE(std::count(source.begin(), source.end(), '\n'), 10);
    // The export goes only to the chosen folder, never beside the program.
    QVERIFY(!std::filesystem::exists(program.File("fmAbout.ini")));
  }

  // The window is made and usable while the recorder search still runs;
  // the burn button and menu item come with its answer.
  void startUpDoesNotWaitForTheRecorderSearch() {
    TProgramFolder program;
    auto runner = std::make_shared<testing::TestRunner>();
    // The scripted runner answers the version query and lists one device, an image file in the
    // program folder, as its device line.
    runner->version = burn::TProcessResult{0, 0, "xorriso 1.5.4\n"};
    runner->devices =
        burn::TProcessResult{0, 0, "0  -dev 'stdio:" + program.File("disc.iso") + "' rwrw-- :  'x' 'y'\n"};
    // Calls with "-devices" are held until Release, so the search cannot finish while the start-up
    // is checked.
    runner->Hold("-devices");
    app::ui::TfmMainSetup setup;
    setup.BurnOptions.stagingFolder = program.File("staging");
    setup.BurnOptions.runner = runner;
    // The constructor must return while the search is held; a blocking search would hang the test
    // here.
    TfmMain window(setup);  // returns while the search is held
    QVERIFY(!window.BurnerChecked());
    QVERIFY(window.btnBurnCD->isHidden());
    QCOMPARE(window.btnPrint->x(), 218);
    // Decoding works before the search answers, but burning stays off until a recorder is known.
    Decode(window, kReport);  // the window works meanwhile
    QVERIFY(window.acSave->isEnabled());
    QVERIFY(!window.acBurn->isEnabled());
    // Once released, the search answers and the window must enable Burn for the report already
    // decoded.
    runner->Release();
    QVERIFY(WaitUntil([&] { return window.BurnerChecked(); }));
    QVERIFY(!window.btnBurnCD->isHidden());
    // With the burn button shown, Burn takes 218 and Print and Exit each move one step to the
    // right.
    QCOMPARE(window.btnBurnCD->x(), 218);
    QCOMPARE(window.btnPrint->x(), 328);
    QCOMPARE(window.btnExit->x(), 437);
    QVERIFY(window.acBurn->isVisible());
    QVERIFY(window.BurnthereportinCD1->isVisible());
    QVERIFY(window.acBurn->isEnabled());  // the report read meanwhile can be burnt
  }

  // A burn shows its progress window and then says what it wrote where.
  // The report is staged in a private temporary folder: a file of the same
  // name beside the program is neither overwritten nor deleted.
  void aBurnSaysWhatItWroteWhereAndLeavesTheProgramsFolderAlone() {
    if (!HaveXorriso()) QSKIP("xorriso is not installed");
    BurnReady ready;
    TfmMain& window = ready.window;
    // A file with the report's own name sits beside the program; the burn must not touch it.
    ready.program.Dir().Write("NR01.txt", "a file of the user's");
    QCOMPARE(window.btnBurnCD->x(), 218);
    TMessageRecorder messages;
    QString title;
    WhenModal<burn::ui::TBurnProgressForm>([&](burn::ui::TBurnProgressForm* form) { title = form->windowTitle(); });
    window.acBurn->trigger();
    QCOMPARE(messages.Texts(), QStringList{QStringLiteral("NR01.txt was written to %1.")
                                               .arg(QString::fromStdString(ready.image))});
    QCOMPARE(messages.Messages().at(0).Kind, app::ui::kMsgInformation);
    QCOMPARE(title, QStringLiteral("Tallyra v1.2.3"));
    QCOMPARE(TempDir::Read(ready.program.File("NR01.txt")), std::string("a file of the user's"));
    // BurnFileName is the staged copy. It must lie outside the program folder, and both it and its
    // folder must be gone after the burn.
    QVERIFY(window.BurnFileName.rfind(ready.program.Dir().Path().string(), 0) != 0);
    QVERIFY(!std::filesystem::exists(window.BurnFileName));
    QVERIFY(!std::filesystem::exists(std::filesystem::path(window.BurnFileName).parent_path()));
    // The image holds the report's bytes as saved.
    QVERIFY(TempDir::Read(ready.image).find("SUMA  12.50 PL \r\n\xA3ODZ\r\n") != std::string::npos);

    // And proves itself: the raw copy, a README.txt and a SHA256SUMS that
    // sha256sum checks, under the report's name as volume name.
    TempDir extracted;
    const std::string root = extracted.File("disc");
    QProcess xorriso;
    // "-osirrox on" allows copying files out of the image, "-pvd_info" prints the volume header,
    // and "-extract / root" copies the whole image tree into `root`.
    xorriso.start(QStringLiteral("xorriso"), {QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"),
                                              QString::fromStdString(ready.image), QStringLiteral("-pvd_info"),
                                              QStringLiteral("-extract"), QStringLiteral("/"),
                                              QString::fromStdString(root)});
    QVERIFY(xorriso.waitForFinished(60000));
    QCOMPARE(xorriso.exitCode(), 0);
    // The volume name is taken from the report's name.
    QVERIFY(QString::fromUtf8(xorriso.readAllStandardOutput()).contains(QStringLiteral("Volume Id    : NR01")));
    // The raw copy on the image matches the one a save writes: the bytes received followed by the
    // 4-byte sum from aSaveKeepsTheRawCopy.
    QCOMPARE(TempDir::Read(root + "/NR01.bin"), kReport + std::string("\x00\x00\x06\x7B", 4));
    QVERIFY(TempDir::Read(root + "/README.txt").find("sha256sum -c SHA256SUMS") != std::string::npos);
    if (!QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty()) {
      // The shell enters the folder because SHA256SUMS lists bare names. "--strict" fails on badly
      // formed lines, and 0 means every sum matched.
      QCOMPARE(std::system(("cd '" + root + "' && sha256sum --quiet --strict -c SHA256SUMS").c_str()), 0);
    }
  }

  // A failed burn says why, in xorriso's words.
  void aFailedBurnShowsXorrisosReason() {
    if (!HaveXorriso()) QSKIP("xorriso is not installed");
    auto runner = std::make_shared<testing::TestRunner>();
    // The scripted burn ends with this xorriso output. Only the FAILURE line is expected in the
    // message, not the "aborting" line after it.
    runner->burn = burn::TProcessResult{0, 32,
                                        "xorriso : FAILURE : Cannot open the medium: Permission denied\n"
                                        "xorriso : aborting : -abort_on 'FAILURE' encountered 'FAILURE'\n"};
    BurnReady ready(runner);
    TMessageRecorder messages;
    ready.window.acBurn->trigger();
    QCOMPARE(messages.Texts(),
             QStringList{QStringLiteral("Burning failed: Writing to stdio:%1 failed: xorriso : FAILURE : Cannot open "
                                        "the medium: Permission denied")
                             .arg(QString::fromStdString(ready.image))});
    QCOMPARE(messages.Messages().at(0).Kind, app::ui::kMsgError);
    // A failed burn also removes the staged copy.
    QVERIFY(!std::filesystem::exists(ready.window.BurnFileName));
  }

  // The progress window shows what xorriso is doing and how far it is;
  // Cancel stops xorriso, the window waits for that, and the user is told.
  void theProgressWindowShowsTheBurnAndCancelStopsIt() {
    if (!HaveXorriso()) QSKIP("xorriso is not installed");
    auto runner = std::make_shared<testing::TestRunner>();
    // Every call is held, so the burn stays running while the window is checked, and the progress
    // line below is sent meanwhile.
    runner->Hold();
    runner->outputWhileHeld = "xorriso : UPDATE : Writing:      22944s   77.8%   fifo  29%  buf  50%\n";
    BurnReady ready(runner);
    TMessageRecorder messages;
    bool shown = false;
    QString stopping;
    WhenModal<burn::ui::TBurnProgressForm>([&](burn::ui::TBurnProgressForm* form) {
      // 77.8% is expected to show as 78 on the bar, so it is rounded, not cut to 77. The status
      // shows the phase word "Writing".
      shown = WaitUntil([form] {
        return form->pbProgress->value() == 78 && form->eStat->text() == QStringLiteral("Writing");
      });
      Screenshot(form, "burn-progress");
      form->btnCancel->click();
      // Read right after the click, so it shows the text while the window waits for xorriso to
      // stop.
      stopping = form->eStat->text();
    });
    ready.window.acBurn->trigger();
    QVERIFY(shown);
    QCOMPARE(stopping, QStringLiteral("Stopping the burn..."));
    // Cancel stopped exactly one burn process.
    QCOMPARE(runner->StoppedBurns(), 1);
    QCOMPARE(messages.Texts(), QStringList{QStringLiteral("Burning was cancelled.")});
    QVERIFY(!std::filesystem::exists(ready.window.BurnFileName));
  }

  // The result message as the user sees it (only for the screenshot).
  void theBurnResultMessageAsShown() {
    // This test only takes the picture, so it skips unless a screenshot folder is set.
    if (qgetenv("TALLYRA_SCREENSHOT_DIR").isEmpty()) QSKIP("only for the screenshot");
    if (!HaveXorriso()) QSKIP("xorriso is not installed");
    BurnReady ready;
    // The window is shown so the message box has a visible parent to render over.
    ready.window.show();
    QString text;
    // The watch waits up to 60 seconds, since the real burn runs before the box appears.
    WhenModal<QMessageBox>(
        [&](QMessageBox* box) {
          text = box->text();
          Screenshot(box, "burn-result");
          box->accept();
        },
        60000);
    ready.window.acBurn->trigger();
    QVERIFY2(text.startsWith(QStringLiteral("NR01.txt was written to")), qPrintable(text));
  }

  void exitClosesTheWindow() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    window.show();
    // The window must be on screen before Exit can show that it was closed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnExit->click();
    QVERIFY(!window.isVisible());
    // Shown again so the menu entry is tested on its own, not after the button already hid the
    // window.
    window.show();
    window.Exit1->trigger();
    QVERIFY(!window.isVisible());
  }

  // A report that was never saved is not lost: Exit, the close box and a
  // new read ask Save / Discard / Cancel. Save goes through the folder
  // choice (called off: nothing goes); a saved report goes without a word.
  // Every text in the chosen language: the status bar after the serial
  // port dialog, the About box's file labels, and Qt's own texts (the
  // strings file names its language).
  void everyTextFollowsTheStringsFile() {
    TProgramFolder program;
    program.WriteStrings(
        "[fmMain]\nLANGUAGE=pl\nSTR_SERIAL_PORT=Port szeregowy:\nSTR_SPEED=Prędkość:\n"
        "[fmAbout]\nFILE_SETTINGS=Ustawienia:\nFILE_LOG=Dziennik:\nFILE_TEXTS=Teksty:\n");
    {
      TfmMain window(SetupIn(program));
      const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
      WhenModal<app::ui::TfmChooseComAndSpeed>(
          [](app::ui::TfmChooseComAndSpeed* dialog) { QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton); });
      window.Serialport1->trigger();
      QCOMPARE(window.StBarPanel0->text(),
               QStringLiteral("Port szeregowy: %1 Prędkość: 38400").arg(QString::fromStdString(window.ComPort)));
      QString files;
      WhenModal<app::ui::TfmAbout>([&](app::ui::TfmAbout* about) {
        files = about->lblFilesInUse->text();
        about->reject();
      });
      window.About1->trigger();
      QVERIFY2(files.startsWith(QStringLiteral("Ustawienia: ")) && files.contains(QStringLiteral("\nDziennik: ")) &&
                   files.contains(QStringLiteral("\nTeksty: ")),
               qPrintable(files));
      // Without Qt's Polish file, "Cancel" cannot be translated, so the test skips here. The
      // window above closes with its scope first.
      if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qt_pl.qm"))) {
        QSKIP("Qt's Polish texts are not installed (qt6-translations-l10n)");
      }
      QCOMPARE(cancel, QStringLiteral("Anuluj"));
    }
    std::filesystem::remove(program.File("Strings.ini"));
    // A new window without a strings file must bring Qt's own texts back to English, so the Polish
    // language does not outlive its window.
    TfmMain english(SetupIn(program));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  }

  // A long port name is elided in the middle in the status bar, the speed
  // still in view; the tooltip holds the whole text.
  void aLongPortNameIsElidedInTheStatusBar() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::string port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    // The port path is far wider than the status bar, which forces elision.
    window.UseSessionPort(port);
    const QString full = QString::fromStdString("Serial port:  " + port + " Speed:  38400");
    QCOMPARE(window.StBarPanel0->toolTip(), full);
    const QString shown = window.StBarPanel0->text();
    QVERIFY2(shown.startsWith(QStringLiteral("Serial port:  /dev/")) && shown.endsWith(QStringLiteral("port0 Speed:  38400")) &&
                 shown.contains(QChar(0x2026)),
             qPrintable(shown));
    // The shown text must fit within the panel's width.
    QVERIFY(QFontMetrics(window.StBarPanel0->font()).horizontalAdvance(shown) <= window.StBarPanel0->width());
    // A short port name fits, so it is shown whole again with no ellipsis.
    window.UseSessionPort("/dev/ttyS0");
    QCOMPARE(window.StBarPanel0->text(), QStringLiteral("Serial port:  /dev/ttyS0 Speed:  38400"));
  }

  // The usual keys, access keys on every menu item and "..." on those that
  // open a dialog.
  void menusHaveTheUsualKeys() {
    TProgramFolder program;
    TfmMain window(SetupIn(program));
    // One row per menu item: its expected caption with access key, and its shortcut, or none.
    const struct {
      QAction* item;
      QString text;
      QKeySequence key;
    } items[] = {
        {window.ReadFmfromECR1, "&Read FM from ECR...", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {window.Savethereportinfile1, "&Save the report in file...", QKeySequence::Save},
        {window.BurnthereportinCD1, "&Burn the report in CD...", QKeySequence()},
        {window.Printreport1, "&Print...", QKeySequence::Print},
        {window.Exit1, "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {window.Serialport1, "&Serial port...", QKeySequence()},
        {window.About1, "&About...", QKeySequence(Qt::Key_F1)},
    };
    for (const auto& item : items) {
      QCOMPARE(item.item->text(), item.text);
      QCOMPARE(item.item->shortcut(), item.key);
    }
    // The standard Save and Print keys must resolve to Ctrl+S and Ctrl+P here.
    QCOMPARE(window.Savethereportinfile1->shortcut().toString(), QStringLiteral("Ctrl+S"));
    QCOMPARE(window.Printreport1->shortcut().toString(), QStringLiteral("Ctrl+P"));

    window.show();
    // Key clicks reach shortcuts only in the active window, so the test waits for activation
    // first.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    bool aboutShown = false;
    WhenModal<app::ui::TfmAbout>([&](app::ui::TfmAbout* about) {
      aboutShown = true;
      about->reject();
    });
    QTest::keyClick(&window, Qt::Key_F1);
    QVERIFY(aboutShown);
    // The About box took the focus, so the window is activated again before Ctrl+Q.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window.isVisible());
  }

  // The window's save keeps the report as evidence: NAME.bin beside it
  // with the bytes the ECR sent (data and a sum of the settings' size),
  // and a SHA256SUMS that sha256sum checks. An existing raw copy is not
  // replaced without asking either.
  void aSaveKeepsTheRawCopyAndAManifestThatSha256sumChecks() {
    TProgramFolder program;
    TempDir folder;
    TfmMain window(SetupIn(program));
    // The default settings give a 4-byte sum, which is the length appended to the raw copy.
    QCOMPARE(window.CheckSumSize, 4);
    Decode(window, kReport);
    window.ChooseFolder = [&folder] { return std::optional<QString>(QString::fromStdString(folder.Path().string())); };
    window.acSave->trigger();
    // The sum of kReport's 31 bytes is 0x067B (counted outside the program).
    QCOMPARE(TempDir::Read(folder.File("NR01.bin")), kReport + std::string("\x00\x00\x06\x7B", 4));
    const std::string manifest = TempDir::Read(folder.File("SHA256SUMS"));
    // Each manifest line ends in two spaces and the bare file name, the form sha256sum writes and
    // reads.
    QVERIFY2(manifest.find("  NR01.txt\n") != std::string::npos && manifest.find("  NR01.bin\n") != std::string::npos,
             manifest.c_str());
    if (!QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty()) {
      // The shell enters the folder because the manifest names files without a folder.
      const std::string check = "cd '" + folder.Path().string() + "' && sha256sum --quiet --strict -c SHA256SUMS";
      QCOMPARE(std::system(check.c_str()), 0);
    }

    // Only the raw copy exists now, so the question must be about NR01.bin.
    std::filesystem::remove(folder.File("NR01.txt"));
    folder.Write("NR01.bin", "older");
    TMessageRecorder answeredNo({app::ui::IDNO});
    window.acSave->trigger();
    QCOMPARE(answeredNo.Messages().size(), std::size_t(1));
    QCOMPARE(answeredNo.Messages().at(0).Text,
             QString::fromStdString(folder.File("NR01.bin")) + QStringLiteral("  already exists. Do you want to replace it?"));
    QCOMPARE(TempDir::Read(folder.File("NR01.bin")), std::string("older"));
    // Answering No to the raw copy stops the whole save: the text file is not written either.
    QVERIFY(!std::filesystem::exists(folder.File("NR01.txt")));
  }

  // A save says where it went; the folder dialog then opens at that
  // folder.
  void aSaveEndsWithItsPathAndTheNextStartsThere() {
    TProgramFolder program;
    TempDir folder;
    TfmMain window(SetupIn(program));
    Decode(window, kReport);
    window.ChooseFolder = [&folder] { return std::optional<QString>(QString::fromStdString(folder.Path().string())); };
    window.acSave->trigger();
    QCOMPARE(window.StBarPanel1->text(), QString::fromStdString("Saved: " + folder.File("NR01.txt")));
    // With no hook set, the real folder dialog opens, so the folder it starts at can be read.
    window.ChooseFolder = nullptr;
    QString openedAt;
    WhenModal<app::ui::TfrmChoiseDir>([&](app::ui::TfrmChoiseDir* dialog) {
      openedAt = dialog->GetDirName();
      dialog->reject();
    });
    window.acSave->trigger();
    // canonicalPath compares the two folders regardless of links or trailing separators.
    QCOMPARE(QDir(openedAt).canonicalPath(), QDir(QString::fromStdString(folder.Path().string())).canonicalPath());
  }

  void anUnsavedReportIsNeverDroppedWithoutAsking_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("folderChosen");
    QTest::addColumn<bool>("goes");
    QTest::addColumn<bool>("saved");
    // Columns: the answer to the question, whether a folder is chosen on Save, whether the report
    // may go, and whether it ends up saved.
    QTest::newRow("cancel") << app::ui::IDCANCEL << true << false << false;
    QTest::newRow("discard") << app::ui::IDNO << true << true << false;
    QTest::newRow("save") << app::ui::IDYES << true << true << true;
    QTest::newRow("save, folder called off") << app::ui::IDYES << false << false << false;
  }
  void anUnsavedReportIsNeverDroppedWithoutAsking() {
    QFETCH(int, answer);
    QFETCH(bool, folderChosen);
    QFETCH(bool, goes);
    QFETCH(bool, saved);
    TProgramFolder program;
    TempDir folder;
    // Each way of leaving the report is tried in a fresh window, with the same folder and the same
    // answer.
    for (const char* way : {"exit", "close box", "new read"}) {
      TfmMain window(SetupIn(program));
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      Decode(window, kReport);
      QVERIFY(window.ReportUnsaved());
      window.ChooseFolder = [&folder, folderChosen] {
        return folderChosen ? std::optional<QString>(QString::fromStdString(folder.Path().string())) : std::nullopt;
      };
      // Files from the previous round are removed, so `saved` is checked afresh. A leftover raw
      // copy would also bring a replace question, making two messages instead of one.
      std::filesystem::remove(folder.File("NR01.txt"));
      std::filesystem::remove(folder.File("NR01.bin"));  // the report's raw copy goes with it
      bool dialogShown = false;
      TMessageRecorder recorder({answer});
      if (std::string(way) == "new read") {
        // The watch lasts only 300 ms. With Cancel, or a call-off folder choice, no report type
        // dialog may appear.
        WhenModal<report::ui::TfmTypeReport>(
            [&](report::ui::TfmTypeReport* dialog) {
              dialogShown = true;
              dialog->reject();
            },
            300);
        window.acReadFM->trigger();
        QCOMPARE(dialogShown, goes);
        QTest::qWait(350);  // the watch for the dialog ends
      } else {
        // close() goes through the close event just as the close box does.
        if (std::string(way) == "exit") window.Exit1->trigger(); else window.close();
        QCOMPARE(window.isVisible(), !goes);
      }
      QCOMPARE(recorder.Messages().size(), std::size_t(1));
      const app::ui::TAppMessage question = recorder.Messages().at(0);
      QCOMPARE(question.Text, QStringLiteral("The report NR01.txt has not been saved. Save it now?"));
      // Only the type bits of the flags are compared, so any default-button bits do not matter.
      QCOMPARE(question.Flags & app::ui::MB_TYPEMASK, app::ui::MB_SAVEDISCARDCANCEL);
      QCOMPARE(std::filesystem::exists(folder.File("NR01.txt")), saved);
      QCOMPARE(window.ReportUnsaved(), !saved);
      // Even when the report was let go, the list still holds its two lines.
      QCOMPARE(window.lbResult->count(), 2);  // the report stays on screen until a new one comes
    }
  }

  void aSavedReportGoesWithoutAQuestion() {
    TProgramFolder program;
    TempDir folder;
    TfmMain window(SetupIn(program));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Decode(window, kReport);
    window.ChooseFolder = [&folder] { return std::optional<QString>(QString::fromStdString(folder.Path().string())); };
    TMessageRecorder recorder;
    // The save goes into a new empty folder, so no replace question is recorded.
    window.acSave->trigger();
    // A save clears the unsaved state, so Exit then closes without asking, and the recorder stays
    // at zero.
    QVERIFY(!window.ReportUnsaved());
    window.Exit1->trigger();
    QVERIFY(!window.isVisible());
    QCOMPARE(recorder.Messages().size(), std::size_t(0));
    // A new report is unsaved again.
    Decode(window, kReport);
    QVERIFY(window.ReportUnsaved());
  }
};

// Creates the Qt application and runs every private slot as a test, with cleanup after each one.
QTEST_MAIN(TfmMainTest)
#include "TfmMain_test.moc"
