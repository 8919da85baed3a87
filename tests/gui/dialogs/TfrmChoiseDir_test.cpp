// The folder choice dialog: new folders with Enter or the button, the
// folder opened last as the result, refused names and failed creations,
// the drive list, cancel, and the texts from "Strings.ini".
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/FolderChoice.h"
#include "gui/GuiTestKit.h"
#include "gui/dialogs/TfrmChoiseDir.h"
#include "gui/widgets/TBitBtn.h"

using namespace tallyra::app;
using namespace tallyra::app::ui;
using tallyra::testing::TempDir;
using tallyra::testing::TMessageRecorder;
using tallyra::testing::TProgramFolder;

namespace fs = std::filesystem;

namespace {

// Builds the expected path text from the path's narrow string, so it compares directly with what
// GetDirName returns.
QString Path(const fs::path& path) { return QString::fromStdString(path.string()); }

// Compares trimmed item text, so items shown with padding still match; returns -1 when no row
// matches, and callers check for that before using the row.
int RowOf(const QListWidget* list, const QString& name) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text().trimmed() == name) return i;
  }
  return -1;
}

}  // namespace

// Every test builds its own dialog, while the program folder lives across all of them; cleanup
// deletes "Strings.ini" after each test, so texts written by one test never reach the next.
class ChoiseDirTest : public QObject {
  Q_OBJECT

  // The program's folder: no "Strings.ini" unless a test writes one.
  std::unique_ptr<TProgramFolder> program_;

  // A shown dialog in a folder with two folders inside.
  struct Shown {
    // The two folders are made before SetDirName so the list shows them; waiting for the window to
    // be active lets the later key clicks and focus checks reach the dialog.
    Shown() {
      fs::create_directories(dir.Path() / "alpha");
      fs::create_directories(dir.Path() / "beta");
      dialog.SetDirName(Path(dir.Path()));
      dialog.show();
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }
    // Declared before the dialog, so the folder is built first and removed only after the dialog
    // is destroyed.
    TempDir dir;
    TfrmChoiseDir dialog;
  };

 private slots:
  void initTestCase() { program_ = std::make_unique<TProgramFolder>(); }
  // When no test wrote the file, fs::remove just returns false.
  void cleanup() { fs::remove(program_->File("Strings.ini")); }
  void cleanupTestCase() { program_.reset(); }

  void enterCreatesTheFolderMovesIntoItAndOkReturnsIt() {
    Shown s;
    TMessageRecorder messages;
    s.dialog.eDirName->setFocus();
    // The name has a space, which shows that the whole typed text becomes one folder.
    QTest::keyClicks(s.dialog.eDirName, "Reports 2009");
    QTest::keyClick(s.dialog.eDirName, Qt::Key_Return);

    const fs::path made = s.dir.Path() / "Reports 2009";
    QVERIFY(fs::is_directory(made));
    QCOMPARE(s.dialog.GetDirName(), Path(made));
    QVERIFY(s.dialog.isVisible());  // Enter belongs to the field: the dialog stays
    QVERIFY(s.dialog.btnOK->hasFocus());
    // An empty recorder means the creation raised no error box.
    QVERIFY(messages.Messages().empty());
    // The list now shows the new folder as the one opened.
    QCOMPARE(s.dialog.lbDir->currentItem()->text().trimmed(), QString("Reports 2009"));

    QTest::mouseClick(s.dialog.btnOK, Qt::LeftButton);
    QCOMPARE(s.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(s.dialog.GetDirName(), Path(made));
  }

  // "Create folder" puts the focus on OK, so the next Enter confirms the
  // new folder; Enter in the drive list confirms too.
  void enterAfterCreatingConfirmsTheNewFolder() {
    Shown s;
    QTest::keyClicks(s.dialog.eDirName, "Z 2009");
    QTest::mouseClick(s.dialog.btnCreateDir, Qt::LeftButton);
    QVERIFY(s.dialog.btnOK->hasFocus());
    // Enter goes to whichever widget has focus; here that is OK, so the dialog closes as accepted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(s.dialog.result(), int(QDialog::Accepted));
    QVERIFY(!s.dialog.isVisible());
    QCOMPARE(s.dialog.GetDirName(), Path(s.dir.Path() / "Z 2009"));

    // A fresh dialog is needed because the first one has already closed.
    Shown again;
    again.dialog.DriveComboBox1->setFocus();
    // Key_Enter is the keypad key, unlike the Key_Return used elsewhere.
    QTest::keyClick(again.dialog.DriveComboBox1, Qt::Key_Enter);
    QCOMPARE(again.dialog.result(), int(QDialog::Accepted));
  }

  void theButtonCreatesTooAndAnExistingFolderIsEntered() {
    Shown s;
    TMessageRecorder messages;
    // "alpha" already exists, so the button opens it instead of reporting a failure.
    s.dialog.eDirName->setText("alpha");
    QTest::mouseClick(s.dialog.btnCreateDir, Qt::LeftButton);
    QCOMPARE(s.dialog.GetDirName(), Path(s.dir.Path() / "alpha"));
    QVERIFY(messages.Messages().empty());
  }

  void highlightingIsNotOpening() {
    Shown s;
    const QString start = s.dialog.GetDirName();
    const int beta = RowOf(s.dialog.lbDir, "beta");
    QVERIFY(beta >= 0);
    // Setting the current row only moves the highlight, so the opened folder stays at the start.
    s.dialog.lbDir->setCurrentRow(beta);
    QCOMPARE(s.dialog.GetDirName(), start);

    // Opening: a double click, or Enter in the list (which does not close).
    const QRect rect = s.dialog.lbDir->visualItemRect(s.dialog.lbDir->item(beta));
    QTest::mouseClick(s.dialog.lbDir->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(s.dialog.GetDirName(), start);  // a click highlights only
    QTest::mouseDClick(s.dialog.lbDir->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(s.dialog.GetDirName(), Path(s.dir.Path() / "beta"));
    // The way up: the parent's line opens the parent.
    const int parent = RowOf(s.dialog.lbDir, QString::fromStdString(s.dir.Path().filename().string()));
    QVERIFY(parent >= 0);
    s.dialog.lbDir->setCurrentRow(parent);
    s.dialog.lbDir->setFocus();
    QTest::keyClick(s.dialog.lbDir, Qt::Key_Return);
    QCOMPARE(s.dialog.GetDirName(), start);
    QVERIFY(s.dialog.isVisible());
  }

  // Each row types one name and presses Enter; only the empty name passes without a message.
  void refusedNamesAreReportedAndNothingIsMade_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reported");
    QTest::newRow("slash") << "a/b" << true;
    QTest::newRow("leading slash") << "/etc" << true;
    QTest::newRow("dot") << "." << true;
    QTest::newRow("dot dot") << ".." << true;
    QTest::newRow("empty: silently nothing") << "" << false;
  }
  void refusedNamesAreReportedAndNothingIsMade() {
    QFETCH(QString, name);
    QFETCH(bool, reported);
    Shown s;
    const QString start = s.dialog.GetDirName();
    TMessageRecorder messages;
    s.dialog.eDirName->setText(name);
    QTest::keyClick(s.dialog.eDirName, Qt::Key_Return);
    QCOMPARE(s.dialog.GetDirName(), start);
    QCOMPARE(int(messages.Messages().size()), reported ? 1 : 0);
    if (reported) QCOMPARE(messages.Messages()[0].Kind, kMsgError);
    // A folder "a" would mean that "a/b" had been made in part.
    QVERIFY(!fs::exists(s.dir.Path() / "a"));
    int entries = 0;
    // Only "alpha" and "beta" may remain, so any new entry makes the count larger than 2.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(s.dir.Path())) ++entries;
    QCOMPARE(entries, 2);
    QVERIFY(s.dialog.isVisible());
  }

  // The dialog opens "gone" and the folder is then deleted, so making "x" inside it fails; the
  // message must name the full path it tried.
  void aFolderThatCannotBeMadeIsReportedAndTheFolderStays() {
    Shown s;
    const fs::path gone = s.dir.Path() / "gone";
    fs::create_directory(gone);
    s.dialog.SetDirName(Path(gone));
    fs::remove(gone);
    TMessageRecorder messages;
    s.dialog.eDirName->setText("x");
    QTest::keyClick(s.dialog.eDirName, Qt::Key_Return);
    // A failed creation leaves the dialog on the folder it had.
    QCOMPARE(s.dialog.GetDirName(), Path(gone));
    QCOMPARE(int(messages.Messages().size()), 1);
    QVERIFY2(messages.Texts()[0].contains(Path(gone / "x")), qPrintable(messages.Texts()[0]));
  }

  void cancelClosesWithCancel() {
    Shown s;
    QTest::mouseClick(s.dialog.btnCancel, Qt::LeftButton);
    QCOMPARE(s.dialog.result(), int(QDialog::Rejected));
  }

  void drivesAreTheMountedFileSystems() {
    Shown s;
    const std::vector<std::string> drives = MountedDrives();
    // The combo must hold exactly the mounted file systems, with the root first and the one
    // holding the temp folder selected.
    QCOMPARE(s.dialog.DriveComboBox1->count(), int(drives.size()));
    QCOMPARE(s.dialog.DriveComboBox1->itemText(0), QString("/"));
    QCOMPARE(s.dialog.DriveComboBox1->currentText().toStdString(), DriveOfFolder(s.dir.Path().string(), drives));
    // Choosing a drive opens its top folder.
    s.dialog.DriveComboBox1->activated(0);
    QCOMPARE(s.dialog.GetDirName(), QString("/"));
    // After the root is opened, the list's first line is "/" itself.
    QCOMPARE(s.dialog.lbDir->item(0)->text(), QString("/"));
  }

  void startsInTheCurrentFolderWithItsTexts() {
    {
      TfrmChoiseDir dialog;
      QCOMPARE(dialog.GetDirName(), QDir::currentPath());
      QCOMPARE(dialog.windowTitle(), QString("Folder selection"));
      QCOMPARE(dialog.Label1->text(), QString("Name of folder"));
      QCOMPARE(dialog.btnOK->text(), QString("OK"));
      QCOMPARE(dialog.btnCancel->text(), QString("Cancel"));
      QCOMPARE(dialog.btnCreateDir->text(), QString("Create folder"));
    }
    // "Self" sets the window title; keys left out of the file, like btnOK, keep their defaults.
    program_->WriteStrings("[frmChoiseDir]\nSelf=Ordner\nbtnCreateDir=Neu\n");
    TfrmChoiseDir dialog;
    QCOMPARE(dialog.windowTitle(), QString("Ordner"));
    QCOMPARE(dialog.btnCreateDir->text(), QString("Neu"));
    QCOMPARE(dialog.btnOK->text(), QString("OK"));
  }
};

QTEST_MAIN(ChoiseDirTest)
#include "TfrmChoiseDir_test.moc"
