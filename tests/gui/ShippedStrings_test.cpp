// The strings files that ship with the program (src/i18n/): "Strings.ini"
// (English) and "Strings.pl.ini" (Polish). Every window is made with each file in place, and what the
// windows look up (recorded, not listed here) must be in the file and not
// empty; no caption may still read as its component's name; each file
// holds exactly the keys the windows look up; and both are UTF-8.
//
// With TALLYRA_SCREENSHOT_DIR set to a folder, the report dialog, the
// serial port dialog and the burn progress window are saved there as
// pictures with each file's texts (see README).
#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringDecoder>
#include <QTest>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "gui/GuiTestKit.h"
#include "gui/dialogs/TfmAbout.h"
#include "gui/dialogs/TfmChooseComAndSpeed.h"
#include "gui/dialogs/TfmTypeReport.h"
#include "gui/dialogs/TfrmChoiseDir.h"
#include "gui/dialogs/TfrmConfigComServer.h"
#include "gui/mainwindow/TfmMain.h"
#include "gui/progress/TBurnProgressForm.h"
#include "gui/progress/TSmallProgressForm.h"
#include "i18n/StringsFile.h"
#include "i18n/StringsLookups.h"
#include "link/PortMessages.h"
#include "reader/TMemoryStream.h"

using namespace tallyra;
using i18n::TStringsKey;
using testing::TempDir;
using testing::TProgramFolder;

namespace {

std::string Shipped(const std::string& name) { return std::string(TALLYRA_STRINGS_DIR) + "/" + name; }

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The entries of an INI text, read line by line: [section], key=value,
// comments after ";".
std::map<TStringsKey, std::string> Entries(const std::string& text) {
  std::map<TStringsKey, std::string> entries;
  std::istringstream lines(text);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    line = Trimmed(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    entries[{section, Trimmed(line.substr(0, eq))}] = Trimmed(line.substr(eq + 1));
  }
  return entries;
}

QString WithoutAccessKey(QString text) { return text.remove(QLatin1Char('&')); }

// Every caption of `window` that still reads as its component's name.
QStringList CaptionsThatAreNames(const QWidget* window) {
  QStringList found;
  auto check = [&found](const QObject* component, const QString& text) {
    const QString name = component->objectName();
    if (!name.isEmpty() && WithoutAccessKey(text) == name) found << name;
  };
  check(window, window->windowTitle());
  for (const QObject* child : window->findChildren<QObject*>()) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(child)) check(child, button->text());
    if (const auto* label = qobject_cast<const QLabel*>(child)) check(child, label->text());
    if (const auto* menu = qobject_cast<const QMenu*>(child)) check(child, menu->title());
    if (const auto* action = qobject_cast<const QAction*>(child)) check(child, action->text());
  }
  return found;
}

// Makes every window of the program with the strings file `file` beside
// it; the keys they looked up, and the captions that are still names.
std::set<TStringsKey> LookUpEverything(const std::string& file, QStringList& captionsThatAreNames) {
  TProgramFolder program;
  std::filesystem::copy_file(file, program.File("Strings.ini"));
  i18n::TStringsLookupRecorder recorder;
  app::ui::TfmMainSetup setup;
  setup.BurnOptions.stagingFolder = program.File("staging");
  setup.BurnOptions.program = program.File("no-burning-program");
  app::ui::TfmMain main(setup);
  report::ui::TfmTypeReport report(&main);
  app::ui::TfmChooseComAndSpeed port(&main, QStringList{QStringLiteral("/dev/ttyS0")});
  app::ui::TfrmChoiseDir folder(&main);
  app::ui::TfmAbout about(app::ui::AppTitle(), &main);
  reader::ui::TSmallProgressForm progress(&main);
  burn::ui::TBurnProgressForm burning(&main);
  for (const QWidget* window : std::initializer_list<const QWidget*>{&main, &report, &port, &folder, &about,
                                                                     &progress, &burning}) {
    captionsThatAreNames << CaptionsThatAreNames(window);
  }
  link::ResetPortMessages();
  return recorder.Keys();
}

}  // namespace

class ShippedStringsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyLookedUpTextIsThereAndNoCaptionIsAName_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("English") << QStringLiteral("Strings.ini");
    QTest::newRow("Polish") << QStringLiteral("Strings.pl.ini");
  }
  void everyLookedUpTextIsThereAndNoCaptionIsAName() {
    QFETCH(QString, file);
    const std::string path = Shipped(file.toStdString());
    QVERIFY2(std::filesystem::is_regular_file(path), path.c_str());
    const std::string text = TempDir::Read(path);

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(QByteArray::fromStdString(text));
    QVERIFY2(!utf8.hasError(), "not UTF-8");

    QStringList captionsThatAreNames;
    const std::set<TStringsKey> keys = LookUpEverything(path, captionsThatAreNames);
    // Each window was made: every section was read.
    std::set<std::string> sections;
    for (const TStringsKey& key : keys) sections.insert(key.first);
    QCOMPARE(sections, (std::set<std::string>{"fmMain", "fmTypeReport", "fmChooseComAndSpeed", "frmChoiseDir",
                                              "fmAbout", "SmallProgressForm", "fmBurnProgress"}));

    const std::map<TStringsKey, std::string> entries = Entries(text);
    for (const TStringsKey& key : keys) {
      const std::string where = key.first + "/" + key.second;
      const auto entry = entries.find(key);
      QVERIFY2(entry != entries.end(), ("missing: " + where).c_str());
      QVERIFY2(!entry->second.empty() && entry->second != "\"\"", ("empty: " + where).c_str());
      QVERIFY2(entry->second != key.second, ("still the component's name: " + where).c_str());
    }
    // Nothing that no window reads.
    for (const auto& [key, value] : entries) {
      QVERIFY2(keys.count(key) == 1, ("read by no window: " + key.first + "/" + key.second).c_str());
    }
    QCOMPARE(captionsThatAreNames, QStringList());
  }

  // Scripts and users look for the messages: the English file gives each
  // exactly as the programs have it built in.
  void theEnglishFileKeepsTheBuiltInMessages() {
    TProgramFolder program;
    app::ui::TfmMainSetup setup;
    setup.BurnOptions.stagingFolder = program.File("staging");
    setup.BurnOptions.program = program.File("no-burning-program");
    const auto builtIn = [&] {
      app::ui::TfmMain main(setup);
      report::ui::TfmTypeReport report(&main);
      std::vector<std::string> texts = {main.FileExistsText, main.BurnDoneText.toStdString(),
                                        main.BurnFailedText.toStdString(), main.BurnCancelledText.toStdString()};
      for (int id = 0; id < link::PortMessageCount; ++id) {
        texts.push_back(link::PortMessage(static_cast<link::PortMessageId>(id)));
      }
      for (const char* key : i18n::kReportMessageKeys) texts.push_back(*report.Messages().Find(key));
      link::ResetPortMessages();
      return texts;
    };
    const std::vector<std::string> withoutFile = builtIn();
    std::filesystem::copy_file(Shipped("Strings.ini"), program.File("Strings.ini"));
    const std::vector<std::string> withFile = builtIn();
    QCOMPARE(withFile, withoutFile);
    QVERIFY(std::find(withFile.begin(), withFile.end(), "Operation was interupted by user !") != withFile.end());
  }

  void screenshotsWithTheShippedTexts_data() { everyLookedUpTextIsThereAndNoCaptionIsAName_data(); }
  void screenshotsWithTheShippedTexts() {
    const QByteArray folder = qgetenv("TALLYRA_SCREENSHOT_DIR");
    if (folder.isEmpty()) QSKIP("only for the screenshots");
    QFETCH(QString, file);
    const QString language = file == QStringLiteral("Strings.ini") ? QStringLiteral("en") : QStringLiteral("pl");
    TProgramFolder program;
    std::filesystem::copy_file(Shipped(file.toStdString()), program.File("Strings.ini"));
    app::ui::SetAppTitle(QStringLiteral("Tallyra v1.2.3"));
    auto save = [&](QWidget* window, const char* name) {
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window));
      QVERIFY(window->grab().save(QString::fromLocal8Bit(folder) + "/" + name + "-" + language + ".png"));
      window->hide();
    };
    report::ui::TfmTypeReport report;
    save(&report, "report-dialog");
    app::ui::TfmChooseComAndSpeed port(nullptr, QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")});
    port.frmConfigComServer->SetComPort(QStringLiteral("/dev/ttyUSB0"));
    port.frmConfigComServer->SetSpeed(38400);
    save(&port, "serial-port-dialog");
    burn::ui::TBurnProgressForm burning;
    burning.ShowProgress({42.0, "Writing"});
    save(&burning, "burn-progress");
    app::ui::TfmAbout about(QStringLiteral("Tallyra v1.2.3"), nullptr,
                            QStringLiteral("Settings: /home/user/.config/tallyra/tallyra.ini\nLog: "
                                           "/home/user/.local/state/tallyra/tallyra.log\nTexts: /usr/share/tallyra/"
                                           "Strings.pl.ini"));
    save(&about, "about-box");
    // The progress window while the report dialog asks the ECR.
    reader::ui::TSmallProgressForm asking;
    asking.StaysWithoutThread = true;
    asking.setWindowTitle(report.windowTitle());
    asking.eStat->setText(QString(report.SessionProgressText).arg(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("38400")));
    save(&asking, "session-progress");

    // The main window with a report (its menu bar and tool bar), the
    // folder dialog, a question with Qt's own buttons, and Qt's print and
    // file dialogs: Qt's texts follow the strings file's language.
    app::ui::TfmMainSetup setup;
    setup.BurnOptions.stagingFolder = program.File("staging");
    setup.BurnOptions.program = program.File("no-burning-program");
    app::ui::TfmMain main(setup);
    reader::TMemoryStream reportBytes(std::string("NR01\r\nSUMA@@12.50\x85\r\n)ODZ\r\nEND\r\n"));
    main.DecodeReport(reportBytes);
    save(&main, "main-window");
    app::ui::TfrmChoiseDir folderDialog;
    save(&folderDialog, "folder-dialog");
    bool asked = false;
    testing::WhenModal<QMessageBox>([&](QMessageBox* box) {
      asked = box->grab().save(QString::fromLocal8Bit(folder) + "/unsaved-question-" + language + ".png");
      box->reject();
    });
    QVERIFY(!main.ConfirmReportMayGo());
    QVERIFY(asked);
    QPrinter printer;
    QPrintDialog printDialog(&printer);
    save(&printDialog, "print-dialog");
    QFileDialog imageDialog(&main, main.ImageFileCaption, QDir::homePath(), main.ImageFileFilter);
    imageDialog.setOption(QFileDialog::DontUseNativeDialog);
    imageDialog.setAcceptMode(QFileDialog::AcceptSave);
    save(&imageDialog, "image-file-dialog");
    link::ResetPortMessages();
  }

  // The Polish file is a whole translation: only texts that read the same
  // in Polish are left as in the English file.
  void thePolishFileTranslatesEveryOtherText() {
    const std::map<TStringsKey, std::string> english = Entries(TempDir::Read(Shipped("Strings.ini")));
    const std::map<TStringsKey, std::string> polish = Entries(TempDir::Read(Shipped("Strings.pl.ini")));
    const std::set<std::string> sameInPolish = {"OK", "Port:", "Tallyra", "https://tallyra.example",
                                                "Tallyra, 1 Example Street, Example City",
                                                "support@tallyra.example"};
    QCOMPARE(polish.size(), english.size());
    for (const auto& [key, value] : english) {
      const auto translated = polish.find(key);
      QVERIFY2(translated != polish.end(), (key.first + "/" + key.second).c_str());
      if (sameInPolish.count(value) == 0) {
        QVERIFY2(translated->second != value, ("not translated: " + key.first + "/" + key.second).c_str());
      }
    }
  }
};

QTEST_MAIN(ShippedStringsTest)
#include "ShippedStrings_test.moc"
