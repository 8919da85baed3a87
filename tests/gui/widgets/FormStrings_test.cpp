// Window texts from "Strings.ini", the translation dump and the link label.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

#include "common/CurrentDirGuard.h"
#include "gui/GuiTestKit.h"
#include "gui/widgets/FormStrings.h"
#include "gui/widgets/TBitBtn.h"
#include "gui/widgets/TURLLabel.h"

using namespace tallyra::i18n::ui;
using tallyra::testing::CurrentDirGuard;
using tallyra::testing::TempDir;
using tallyra::testing::TProgramFolder;

namespace {

// A window with one component of every kind, created in this order.
class TSampleForm final : public QDialog {
 public:
  // Each component is named by Add right after it is made, and the creation order is the order the
  // dump test expects its lines in. The line edit, the plain action and the label with an empty
  // name get no line in that expected dump.
  TSampleForm() {
    setObjectName(QStringLiteral("fmSample"));
    Add(new QPushButton(QStringLiteral("Push"), this), "btnPush");
    Add(new QLabel(QStringLiteral("Label"), this), "lblLabel");
    Add(new QLineEdit(QStringLiteral("Edit"), this), "eEdit");
    auto* group = Add(new QGroupBox(QStringLiteral("Group"), this), "gbGroup");
    Add(new QCheckBox(QStringLiteral("Check"), group), "chCheck");
    Add(new QRadioButton(QStringLiteral("Radio"), group), "rbRadio");
    Add(new TBitBtn(QIcon(), QStringLiteral("Bit"), this), "btnBit");
    Add(new QToolButton(this), "SpeedButton1")->setText(QStringLiteral("Speed"));
    menu = Add(new QMenu(QStringLiteral("&File"), this), "File1");
    menu->addAction(Add(new QAction(QStringLiteral("Exit"), this), "Exit1"));
    Add(new QAction(QStringLiteral("Action"), this), "acPlain");
    link = Add(new TURLLabel(QStringLiteral("https://tallyra.example"), this), "lblSite");
    Add(new QLabel(QStringLiteral("nameless"), this), "");
  }

  // Sets the object name by which texts are looked up and dumped, read as Latin-1, and hands back
  // the same pointer with its own type so making and naming fit one expression.
  template <typename T>
  T* Add(T* component, const char* name) {
    component->setObjectName(QString::fromLatin1(name));
    return component;
  }
  template <typename T>
  T* Find(const char* name) {
    // findChild searches all descendants, which is how chCheck is found inside the group box. It
    // returns null when no child of type T has that name, and the tests dereference the result
    // unchecked, so a wrong name or type crashes the test instead of failing it.
    return findChild<T*>(QString::fromLatin1(name));
  }

  QMenu* menu;
  TURLLabel* link;
};

void LoadSample(TSampleForm& form) {
  // Gives the built-in text for each key, and the key Caption sets the window title. Components
  // with no key here, such as rbRadio and lblSite, keep their constructor texts.
  LoadFormStrings(&form, "fmSample",
                  {{"Caption", QStringLiteral("Sample")},
                   {"btnPush", QStringLiteral("OK")},
                   {"lblLabel", QStringLiteral("Name of folder")},
                   {"gbGroup", QStringLiteral("Report")},
                   {"chCheck", QStringLiteral("Short")},
                   {"btnBit", QStringLiteral("Cancel")},
                   {"SpeedButton1", QStringLiteral("Read FM from ECR")},
                   {"File1", QStringLiteral("&File")},
                   {"Exit1", QStringLiteral("Exit")}});
}

}  // namespace

class FormStringsTest : public QObject {
  Q_OBJECT

 private slots:
  // Without a strings file, the texts passed to LoadFormStrings replace the constructor's: btnPush
  // starts as Push and ends as OK.
  void withoutAStringsFileTheBuiltInTextsApply() {
    TProgramFolder program;
    TSampleForm form;
    LoadSample(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Sample"));
    QCOMPARE(form.Find<QPushButton>("btnPush")->text(), QStringLiteral("OK"));
    QCOMPARE(form.Find<QLabel>("lblLabel")->text(), QStringLiteral("Name of folder"));
    QCOMPARE(form.Find<QGroupBox>("gbGroup")->title(), QStringLiteral("Report"));
    QCOMPARE(form.menu->title(), QStringLiteral("&File"));
    QCOMPARE(form.Find<QAction>("Exit1")->text(), QStringLiteral("Exit"));
  }

  void theFileBesideTheProgramReplacesTexts() {
    TProgramFolder program;
    // One file tries several rules. The btnPush under fmOther is ignored, FMSAMPLE and exit1 match
    // without regard to case, and blanks around key and value are dropped so btnPush reads Close.
    // The empty lblLabel value replaces the built-in text.
    program.WriteStrings(
        "[fmOther]\r\nbtnPush=Wrong section\r\n"
        "[FMSAMPLE]\r\n"
        "  btnPush  =  Close  \r\n"
        "lblLabel=\r\n"
        "Caption=Przykład\r\n"
        "File1=&Plik\r\n"
        "exit1=Koniec\r\n");
    // Moving to an empty folder leaves the program's folder as the only place the file could come
    // from.
    TempDir elsewhere;
    CurrentDirGuard otherDirectory(elsewhere.Path());  // the current directory does not count
    TSampleForm form;
    LoadSample(form);
    QCOMPARE(form.Find<QPushButton>("btnPush")->text(), QStringLiteral("Close"));
    QCOMPARE(form.Find<QLabel>("lblLabel")->text(), QString());  // present and empty
    QCOMPARE(form.windowTitle(), QStringLiteral("Przykład"));   // read as UTF-8
    QCOMPARE(form.menu->title(), QStringLiteral("&Plik"));
    QCOMPARE(form.Find<QAction>("Exit1")->text(), QStringLiteral("Koniec"));
    QCOMPARE(form.Find<QCheckBox>("chCheck")->text(), QStringLiteral("Short"));  // key missing
  }

  void messageTextsAreReadByKey() {
    TProgramFolder program;
    program.WriteStrings("[fmMain]\nSTR_SPEED=Prędkość:\n");
    const TFormStrings strings("fmMain");
    QCOMPARE(strings.Read("STR_SPEED", QStringLiteral("Speed: ")), QStringLiteral("Prędkość:"));
    QCOMPARE(strings.Read("FILE_EXSIST", QStringLiteral(" already exists.")), QStringLiteral(" already exists."));
  }

  void aKeyWithoutAComponentIsAProgrammingError() {
    TProgramFolder program;
    TSampleForm form;
    // A key naming no component throws logic_error instead of being skipped. SetComponentText
    // throws the same for a line edit, a kind the dump also leaves out.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, LoadFormStrings(&form, "fmSample", {{"btnMissing", QStringLiteral("x")}}));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, SetComponentText(form.Find<QLineEdit>("eEdit"), QStringLiteral("x")));
  }

  void theDumpListsTextsOfTheKindsThatHaveOneInCreationOrder() {
    TempDir dir;
    CurrentDirGuard inDir(dir.Path());
    TSampleForm form;
    DumpFormStrings(&form, "fmSample");
    // Nothing was loaded, so the dump holds the constructor texts: a section line first, then " =
    // " between name and text, with CRLF line ends.
    QCOMPARE(QString::fromStdString(TempDir::Read(dir.File("fmSample.ini"))),
             QStringLiteral("[fmSample]\r\n"
                            "btnPush = Push\r\n"
                            "lblLabel = Label\r\n"
                            "gbGroup = Group\r\n"
                            "chCheck = Check\r\n"
                            "rbRadio = Radio\r\n"
                            "btnBit = Bit\r\n"
                            "btnBit = Bit\r\n"
                            "SpeedButton1 = Speed\r\n"
                            "File1 = &File\r\n"
                            "Exit1 = Exit\r\n"
                            "lblSite = https://tallyra.example\r\n"));
    const std::string source = TempDir::Read(dir.File("fmSample.txt"));
    QVERIFY(source.rfind("   btnPush.Caption := IniF.ReadString('fmSample', 'btnPush' , 'Push');\r\n", 0) == 0);
    QCOMPARE(std::count(source.begin(), source.end(), '\n'), 11);
  }

  void aLinkLabelOpensItsTargetWhenClicked() {
    QList<QUrl> opened;
    // Clicks are recorded instead of opened.
    TURLLabel::SetOpener([&opened](const QUrl& url) {
      opened << url;
      return true;
    });
    // The shown text is not the target, so the first click, made before URLText is set, must open
    // nothing.
    TURLLabel label(QStringLiteral("support@tallyra.example"));
    label.resize(200, 20);
    QTest::mouseClick(&label, Qt::LeftButton);  // no target yet
    label.URLText = QStringLiteral("mailto:support@tallyra.example");
    QTest::mouseClick(&label, Qt::LeftButton);
    // Reset before comparing, since a failing QCOMPARE returns at once and would leave the static
    // opener holding a lambda that refers to this local list.
    TURLLabel::SetOpener(nullptr);
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("mailto:support@tallyra.example"))});
  }

  void aLinkLabelShowsItsOverFontWhileThePointerIsOverIt() {
    TURLLabel label(QStringLiteral("https://tallyra.example"));
    QFont normal = label.font();
    normal.setUnderline(false);
    label.setFont(normal);
    label.OverFont = normal;
    label.OverFont.setBold(true);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&label, &enter);
    QVERIFY(label.font().bold());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    QCOMPARE(label.font(), normal);
  }
};

QTEST_MAIN(FormStringsTest)
#include "FormStrings_test.moc"
