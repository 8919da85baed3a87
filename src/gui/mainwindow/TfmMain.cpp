#include "gui/mainwindow/TfmMain.h"

#include "gui/mainwindow/TSpeedButton.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "app/AppHelpers.h"
#include "app/EFCreateError.h"
#include "app/FormatText.h"
#include "app/LanguageSetting.h"
#include "app/LineTexts.h"
#include "app/ReportDecoding.h"
#include "app/ReportFile.h"
#include "burn/BurnFlow.h"
#include "burn/DiscContents.h"
#include "burn/StagingFiles.h"
#include "burn/PrivateTempFolder.h"
#include "burn/cdburner.h"
#include "gui/dialogs/AppMessageBox.h"
#include "gui/dialogs/TfmAbout.h"
#include "gui/dialogs/TfmChooseComAndSpeed.h"
#include "gui/dialogs/TfmTypeReport.h"
#include "gui/dialogs/TfrmChoiseDir.h"
#include "gui/progress/TBurnProgressForm.h"
#include "gui/progress/TSmallProgressForm.h"
#include "gui/widgets/AppIcon.h"
#include "gui/widgets/ChildWidget.h"
#include "gui/widgets/FixedPitchFont.h"
#include "gui/widgets/FormStrings.h"
#include "gui/widgets/QtTranslations.h"
#include "i18n/CodePage1250.h"
#include "i18n/StringsFile.h"
#include "link/ECommError.h"
#include "link/NetworkMessages.h"
#include "link/PortMessages.h"
#include "reader/StreamSum.h"
#include "reader/TReadBytesPL.h"
#include "report/LastReportSettings.h"
#include "support/AtomicFile.h"
#include "support/ChecksumManifest.h"
#include "support/FileLocations.h"
#include "support/Log.h"
#include "support/ProgramPath.h"
#include "support/TrsFileVersion.h"
#include "support/UserLanguage.h"

namespace tallyra::app::ui {

namespace {

constexpr int kToolBarHeight = 57;
constexpr int kToolButtonWidth = 110;
constexpr int kPortPanelWidth = 300;
constexpr int kListFontPixels = 13;
constexpr int kPrintFontPoints = 10;
// The tool bar's places of Print and Exit beside a burn button.
constexpr int kPrintLeft = 328;
constexpr int kExitLeft = 437;

QString Display(std::string_view cp1250) { return QString::fromStdString(i18n::Cp1250ToUtf8(cp1250)); }

// A tool button or menu item that runs `action` and follows its enabled
// and visible state, but keeps a text of its own (from "Strings.ini").
void Follow(QToolButton* button, QAction* action) {
  QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
  auto sync = [button, action] { button->setEnabled(action->isEnabled()); };
  QObject::connect(action, &QAction::changed, button, sync);
  sync();
}

void Follow(QAction* item, QAction* action) {
  QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  auto sync = [item, action] {
    item->setEnabled(action->isEnabled());
    item->setVisible(action->isVisible());
  };
  QObject::connect(action, &QAction::changed, item, sync);
  sync();
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QIcon& icon) {
  auto* button = MakeChild<TSpeedButton>(parent, name);
  button->setIcon(icon);
  button->setIconSize(QSize(22, 22));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumSize(kToolButtonWidth, kToolBarHeight);
  button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  return button;
}

QIcon ThemeIcon(const char* name, QStyle* style, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
}

}  // namespace

TfmMain::TfmMain(TfmMainSetup setup) : TfmBaseForm(setup.SettingsFileName) {
  CreateControls();
  FormCreate(setup);
}

TfmMain::~TfmMain() {
  // The search's answer, if still queued, is dropped with this window.
  if (burnerSearch_.joinable()) burnerSearch_.join();
}

void TfmMain::CreateControls() {
  setObjectName(QString::fromLatin1(kSection));
  setWindowIcon(AppIcon());
  resize(734, 558);

  acReadFM = MakeChild<QAction>(this, "acReadFM", QStringLiteral("Read FM from ECR"));
  acSave = MakeChild<QAction>(this, "acSave", QStringLiteral("Save the report in file"));
  acPrint = MakeChild<QAction>(this, "acPrint", QStringLiteral("Print"));
  acBurn = MakeChild<QAction>(this, "acBurn", QStringLiteral("Burn the report in CD"));
  for (QAction* action : {acSave, acPrint, acBurn}) action->setEnabled(false);
  connect(acReadFM, &QAction::triggered, this, &TfmMain::acReadFMExecute);
  connect(acSave, &QAction::triggered, this, &TfmMain::acSaveExecute);
  connect(acPrint, &QAction::triggered, this, &TfmMain::acPrintExecute);

  auto* central = MakeChild<QWidget>(this, "Central");
  Panel2 = MakeChild<QWidget>(central, "Panel2");
  Panel2->setFixedHeight(kToolBarHeight);
  QStyle* look = style();
  SpeedButton1 = ToolButton(Panel2, "SpeedButton1", ThemeIcon("document-open", look, QStyle::SP_DialogOpenButton));
  btnSave = ToolButton(Panel2, "btnSave", ThemeIcon("document-save", look, QStyle::SP_DialogSaveButton));
  btnBurnCD = ToolButton(Panel2, "btnBurnCD", ThemeIcon("media-optical-burn", look, QStyle::SP_DriveCDIcon));
  btnPrint = ToolButton(Panel2, "btnPrint", ThemeIcon("document-print", look, QStyle::SP_FileDialogDetailedView));
  btnExit = ToolButton(Panel2, "btnExit", ThemeIcon("application-exit", look, QStyle::SP_DialogCloseButton));
  Follow(SpeedButton1, acReadFM);
  Follow(btnSave, acSave);
  Follow(btnBurnCD, acBurn);
  Follow(btnPrint, acPrint);
  connect(btnExit, &QToolButton::clicked, this, &TfmMain::btnExitClick);
  // The tool bar's fixed places; each button overlaps its left neighbour
  // by a pixel. Without a recorder the burn flow closes the gap.
  const struct {
    QToolButton* button;
    int left;
  } places[] = {{SpeedButton1, 0}, {btnSave, 109}, {btnBurnCD, 218}, {btnPrint, kPrintLeft}, {btnExit, kExitLeft}};
  for (const auto& place : places) place.button->setGeometry(place.left, 0, kToolButtonWidth, kToolBarHeight);

  lbResult = MakeChild<QListWidget>(central, "lbResult");
  lbResult->setFont(support::ui::FixedPitchFont(kListFontPixels));
  lbResult->setUniformItemSizes(true);
  lbResult->setSelectionMode(QAbstractItemView::SingleSelection);

  auto* layout = MakeChild<QVBoxLayout>(central, "");
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel2);
  layout->addWidget(lbResult, 1);
  setCentralWidget(central);

  StBar = MakeChild<QStatusBar>(this, "StBar");
  StBarPanel0 = MakeChild<QLabel>(StBar, "StBarPanel0");
  StBarPanel0->setFixedWidth(kPortPanelWidth);
  StBarPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StBarPanel1 = MakeChild<QLabel>(StBar, "StBarPanel1");
  StBarPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StBar->addWidget(StBarPanel0);
  StBar->addWidget(StBarPanel1, 1);
  setStatusBar(StBar);

  MainMenu1 = MakeChild<QMenuBar>(this, "MainMenu1");
  File1 = MainMenu1->addMenu(QStringLiteral("&File"));
  File1->setObjectName(QStringLiteral("File1"));
  ReadFmfromECR1 = MakeChild<QAction>(this, "ReadFmfromECR1", QStringLiteral("&Read FM from ECR..."));
  Savethereportinfile1 =
      MakeChild<QAction>(this, "Savethereportinfile1", QStringLiteral("&Save the report in file..."));
  BurnthereportinCD1 = MakeChild<QAction>(this, "BurnthereportinCD1", QStringLiteral("&Burn the report in CD..."));
  Printreport1 = MakeChild<QAction>(this, "Printreport1", QStringLiteral("&Print..."));
  Exit1 = MakeChild<QAction>(this, "Exit1", QStringLiteral("E&xit"));
  // The usual keys; a disabled item's key does nothing.
  ReadFmfromECR1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  Savethereportinfile1->setShortcut(QKeySequence::Save);
  Printreport1->setShortcut(QKeySequence::Print);
  Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  File1->addAction(ReadFmfromECR1);
  File1->addSeparator();
  File1->addAction(Savethereportinfile1);
  File1->addAction(BurnthereportinCD1);
  File1->addAction(Printreport1);
  File1->addSeparator();
  File1->addAction(Exit1);
  Follow(ReadFmfromECR1, acReadFM);
  Follow(Savethereportinfile1, acSave);
  Follow(BurnthereportinCD1, acBurn);
  Follow(Printreport1, acPrint);
  connect(Exit1, &QAction::triggered, this, &TfmMain::Exit1Click);

  Settings1 = MainMenu1->addMenu(QStringLiteral("&Settings"));
  Settings1->setObjectName(QStringLiteral("Settings1"));
  Serialport1 = MakeChild<QAction>(this, "Serialport1", QStringLiteral("&Serial port..."));
  Settings1->addAction(Serialport1);
  connect(Serialport1, &QAction::triggered, this, &TfmMain::Serialport1Click);
  Language1 = Settings1->addMenu(QStringLiteral("&Language"));
  Language1->setObjectName(QStringLiteral("Language1"));
  SystemLanguage1 = MakeChild<QAction>(this, "SystemLanguage1", QStringLiteral("&Follow the system"));
  // Each language is named in its own words, whatever the texts in use.
  English1 = MakeChild<QAction>(this, "English1", QStringLiteral("&English"));
  Polish1 = MakeChild<QAction>(this, "Polish1", QStringLiteral("&Polski"));
  languageGroup_ = MakeChild<QActionGroup>(this, "LanguageGroup");
  const struct {
    QAction* item;
    const char* language;  // empty: follow the system
  } languages[] = {{SystemLanguage1, ""}, {English1, "en"}, {Polish1, "pl"}};
  for (const auto& entry : languages) {
    entry.item->setCheckable(true);
    languageGroup_->addAction(entry.item);
    Language1->addAction(entry.item);
    const std::string language = entry.language;
    connect(entry.item, &QAction::triggered, this, [this, language] {
      LanguageClick(language.empty() ? std::nullopt : std::optional<std::string>(language));
    });
  }
  Language1->insertSeparator(English1);

  Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
  Help1->setObjectName(QStringLiteral("Help1"));
  About1 = MakeChild<QAction>(this, "About1", QStringLiteral("&About..."));
  About1->setShortcut(QKeySequence(Qt::Key_F1));
  Help1->addAction(About1);
  connect(About1, &QAction::triggered, this, &TfmMain::About1Click);
  setMenuBar(MainMenu1);
}

void TfmMain::FormCreate(TfmMainSetup& setup) {
  SetupFormatSettings();
  // Qt's own conversions follow the same fixed formats, not the user's.
  QLocale::setDefault(QLocale::c());
  const QString title = QString::fromStdString(
      ApplicationTitle(support::GetFileVersionText(support::ProgramPath())));
  SetAppTitle(title);
  setWindowTitle(title);
  LoadSettings();
  // The language chosen in the menu goes before the user's own
  // "Strings.ini" and the locale (StringsFileCandidates).
  support::ChooseLanguage(LoadLanguageSetting(SettingsFileName()));
  ApplyLanguage();
  // The report asked for last, in an earlier run too.
  const QDate today = QDate::currentDate();
  if (const auto last = report::LoadLastReport(
          SettingsFileName(), std::chrono::year_month_day{std::chrono::year{today.year()},
                                                          std::chrono::month{static_cast<unsigned>(today.month())},
                                                          std::chrono::day{static_cast<unsigned>(today.day())}})) {
    reportInput_ = report::ui::MemoryOf(*last);
  }
  burnOptions_ = setup.BurnOptions;
  OnRead = [this](void* sender, reader::TMemoryStream& stream) { ReadReportBytes(sender, stream); };
  SetupBurner(setup.BurnOptions);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TfmMain::LoadStrings() {
  const i18n::ui::TFormStrings strings(kSection);
  for (const i18n::ui::TFormString& text : std::initializer_list<i18n::ui::TFormString>{
           {"SpeedButton1", QStringLiteral("Read FM from ECR")},
           {"btnSave", QStringLiteral("Save the report in file")},
           {"btnPrint", QStringLiteral("Print")},
           {"btnExit", QStringLiteral("Exit")},
           {"btnBurnCD", QStringLiteral("Burn the report in CD")},
           {"File1", QStringLiteral("&File")},
           {"ReadFmfromECR1", QStringLiteral("&Read FM from ECR...")},
           {"Savethereportinfile1", QStringLiteral("&Save the report in file...")},
           {"BurnthereportinCD1", QStringLiteral("&Burn the report in CD...")},
           {"Printreport1", QStringLiteral("&Print...")},
           {"Exit1", QStringLiteral("E&xit")},
           {"Settings1", QStringLiteral("&Settings")},
           {"Serialport1", QStringLiteral("&Serial port...")},
           {"Language1", QStringLiteral("&Language")},
           {"SystemLanguage1", QStringLiteral("&Follow the system")},
           {"Help1", QStringLiteral("&Help")},
           {"About1", QStringLiteral("&About...")}}) {
    strings.Apply(this, text);
  }
  app::LoadLineTexts(strings.File());
  auto read = [&strings](const char* key, const char* builtIn) {
    return strings.Read(key, QString::fromUtf8(builtIn)).toStdString();
  };
  FileExistsText = read("FILE_EXSIST", " already exists. Do you want to replace it?");
  PortStatusFormat = read("STR_SERIAL_PORT", "Serial port: ") + " %s";
  SpeedStatusFormat = read("STR_SPEED", "Speed: ") + " %d";
  FileNameStatusFormat = read("STR_FILE_NAME", "File name:") + " %s";
  BurnDoneText = strings.Read("BURN_DONE", QStringLiteral("%1 was written to %2."));
  BurnFailedText = strings.Read("BURN_FAILED", QStringLiteral("Burning failed: %1"));
  BurnCancelledText = strings.Read("BURN_CANCELLED", QStringLiteral("Burning was cancelled."));
  CheckSumOtherSizeText = strings.Read(
      "CHECKSUM_OTHER_SIZE",
      QStringLiteral("The sum holds with %1-byte sums: choose %1 under Settings > Serial port... (Check sum)."));
  // %1 what happened, %2 the report still shown, %3 when it was read.
  ReadCancelledText = strings.Read("READ_CANCELLED", QStringLiteral("Read cancelled."));
  ReadFailedText = strings.Read("READ_FAILED", QStringLiteral("Read failed."));
  ReportKeptText = strings.Read("REPORT_KEPT", QStringLiteral("%1 Still shown: %2, read %3"));
  NothingReceivedText = strings.Read(
      "NOTHING_RECEIVED",
      QStringLiteral("The ECR sent nothing on %1 at %2 baud. Check the cable and the speed, or let Find ECR "
                     "under Settings > Serial port... look for it."));
  SavedText = strings.Read("SAVED", QStringLiteral("Saved: %1"));
  ImageFileCaption = strings.Read("IMAGE_FILE_CAPTION", QStringLiteral("Write the disc image (ISO) to a file"));
  ImageFileFilter = strings.Read("IMAGE_FILE_FILTER", QStringLiteral("Disc images (*.iso)"));
  ImageFileHintText = strings.Read(
      "IMAGE_FILE_HINT", QStringLiteral("No CD recorder was found: the disc image (ISO) is written to a file."));
  NotAFileText = strings.Read("NOT_A_FILE", QStringLiteral("%1 is not a file: choose another name."));
  PrintPageText = strings.Read("PRINT_PAGE", QStringLiteral("page %1 of %2"));
  UnsavedReportText =
      strings.Read("UNSAVED_REPORT", QStringLiteral("The report %1 has not been saved. Save it now?"));
}

void TfmMain::ApplyLanguage() {
  LoadStrings();
  i18n::ui::UseQtTranslations(i18n::ui::TextsLanguage());
  // The read's progress window: its caption from the strings file, else
  // the program's title.
  ReadCaption =
      i18n::ui::TFormStrings(reader::ui::TSmallProgressForm::kSection).Read("Caption", AppTitle()).toStdString();
  UseSessionPort(ComPort);
  ShowFileNameStatus();
  const std::optional<std::string> chosen = support::ChosenLanguage();
  SystemLanguage1->setChecked(!chosen);
  English1->setChecked(chosen == std::optional<std::string>("en"));
  Polish1->setChecked(chosen == std::optional<std::string>("pl"));
  ShowBurnHint();
}

void TfmMain::ShowBurnHint() {
  const QString hint = burnToImage_ ? ImageFileHintText : QString();
  btnBurnCD->setToolTip(hint);
  BurnthereportinCD1->setToolTip(hint);
}

void TfmMain::LanguageClick(const std::optional<std::string>& language) {
  RunCommand([&] {
    // Used at once; a settings file that cannot be written says so, and
    // the language holds for this run.
    support::ChooseLanguage(language);
    ApplyLanguage();
    SaveLanguageSetting(SettingsFileName(), language);
  });
}

void TfmMain::ShowFileNameStatus() {
  if (ReportFileName.empty()) return;
  StBarPanel1->setText(
      QString::fromStdString(FillAddedPlaceholder(FileNameStatusFormat, "%s", ReportDiskFileName(ReportFileName))));
}

void TfmMain::SetupBurner(const burn::TBurnServiceOptions& options) {
  // Until the search answers, the window is as without a recorder.
  BurnerFound(nullptr);
  burnerChecked_ = false;
  burnerSearch_ = std::thread([this, options] {
    // The component asks xorriso for the recorder when it is made. The
    // answer travels as a queued call; a window that is gone by then
    // drops it, and the holder frees the component.
    auto found = std::make_shared<std::unique_ptr<burn::cdburner::TCDBurner>>();
    bool imageFile = false;
    try {
      *found = std::make_unique<burn::cdburner::TCDBurner>(this, dispatcher_, options);
      // Without a recorder, xorriso can still write the disc image to a
      // file.
      if (!(*found)->Equipped()) {
        std::string message;
        imageFile = burn::TCDBurnService(options).Open(message) == burn::S_OK;
      }
    } catch (const std::exception& error) {
      support::LogException("TfmMain.SetupBurner", error);
    }
    dispatcher_.Post([this, found, imageFile] {
      burnerChecked_ = true;
      burnToImage_ = imageFile;
      BurnerFound(std::move(*found));
    });
  });
}

void TfmMain::BurnerFound(std::unique_ptr<burn::cdburner::TCDBurner> burner) {
  CDBurner = std::move(burner);
  // Without a recorder the burn command writes the disc image to a file,
  // when xorriso is there to make it; the tool bar is then as with one.
  const bool recorder = CDBurner && CDBurner->Equipped();
  const burn::TBurnerChoice choice = burn::ChooseBurner(recorder || burnToImage_);
  burnAvailable_ = choice.path == burn::TBurnPath::ShellBurner;
  if (recorder) burnToImage_ = false;
  ShowBurnHint();
  btnBurnCD->setVisible(choice.showBurnButton);
  btnPrint->move(choice.printLeft.value_or(kPrintLeft), btnPrint->y());
  btnExit->move(choice.exitLeft.value_or(kExitLeft), btnExit->y());
  acBurn->setVisible(burnAvailable_);
  // A report read while the search ran can be burnt at once.
  acBurn->setEnabled(burnAvailable_ && acSave->isEnabled());
  if (burnToImage_) {
    connect(acBurn, &QAction::triggered, this, &TfmMain::BurnToImageFile, Qt::UniqueConnection);
  } else if (burnAvailable_) {
    connect(acBurn, &QAction::triggered, this, &TfmMain::BurnWithShellBurner, Qt::UniqueConnection);
    CDBurner->OnBurnDone = [this](std::int32_t result) { CDBurnerBurnDone(result); };
    CDBurner->OnBurnProgress = [this](const burn::TBurnProgress& progress) {
      if (burnForm_ != nullptr) burnForm_->ShowProgress(progress);
    };
  }
}

void TfmMain::SetPortStatus(const std::string& text) {
  // A long port name (a by-id path, a network name) is elided in the
  // middle so that the speed stays in view; the full text is the tooltip.
  const QString full = QString::fromStdString(text);
  const QString port = QString::fromStdString(ComPort);
  const QFontMetrics metrics(StBarPanel0->font());
  const int room = StBarPanel0->width() - 2 * StBarPanel0->frameWidth() - 8;
  QString shown = full;
  const qsizetype at = full.indexOf(port);
  if (metrics.horizontalAdvance(full) > room && at >= 0 && !port.isEmpty()) {
    const int rest = metrics.horizontalAdvance(full) - metrics.horizontalAdvance(port);
    shown = full.left(at) + metrics.elidedText(port, Qt::ElideMiddle, std::max(room - rest, 0)) +
            full.mid(at + port.size());
  }
  StBarPanel0->setText(shown);
  StBarPanel0->setToolTip(full);
}

void TfmMain::UseSessionPort(const std::string& port) {
  ComPort = port;
  // The two texts come from "Strings.ini": only their added placeholders
  // are filled, any other "%" in them is shown as it is.
  SetPortStatus(FillAddedPlaceholder(PortStatusFormat, "%s", ComPort) + " " +
                FillAddedPlaceholder(SpeedStatusFormat, "%d", std::to_string(Speed)));
}

std::intptr_t TfmMain::WindowHandle() const { return static_cast<std::intptr_t>(winId()); }

// --- Read ---------------------------------------------------------------

void TfmMain::acReadFMExecute() {
  // One read at a time: Read stays disabled until this one has ended.
  if (!acReadFM->isEnabled()) return;
  acReadFM->setEnabled(false);
  struct TEnableAgain {
    QAction* action;
    ~TEnableAgain() { action->setEnabled(true); }
  } enableAgain{acReadFM};
  bool read = false;
  const bool ended = RunCommand([this, &read] {
    if (!ConfirmReportMayGo()) return;
    if (!RunReportDialog()) return;
    read = true;
    if (OnRead) {
      try {
        OnRead(this, Stream);
      } catch (const std::exception& error) {
        // The reader's error reaches this thread as its text alone; a raw
        // copy that could not be written is said with it.
        ShowReportKept(ReadFailedText);
        throw std::runtime_error(ExplainReadError(error.what()) +
                                 (RawCopyWarning.empty() ? std::string() : "\n" + RawCopyWarning));
      }
    }
    if (Interrupted) {
      ShowReportKept(ReadCancelledText);
      return;
    }
    DecodeReport(Stream);
    // The report arrived and is shown; only its raw copy is missing.
    if (!RawCopyWarning.empty()) {
      const QString warning = QString::fromStdString(RawCopyWarning);
      StBarPanel1->setText(StBarPanel1->text() + QStringLiteral("  ") + warning);
      AppMessageBox(this, warning, kMsgWarning, MB_OK);
    }
  });
  // A report that could not be decoded: the earlier one stays.
  if (!ended && read && !Interrupted) ShowReportKept(ReadFailedText);
}

void TfmMain::ShowReportKept(const QString& what) {
  if (ReportFileName.empty()) {
    StBarPanel1->setText(what);
    return;
  }
  StBarPanel1->setText(QString(ReportKeptText)
                           .arg(what, QString::fromStdString(ReportDiskFileName(ReportFileName)),
                                reportReadAt_.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
}

std::string TfmMain::ExplainReadError(const std::string& message) const {
  // Nothing arrived in the reader's time: the ECR did not send at all.
  if (message == link::PortMessage(link::NOT_ENOUGH_BYTES) && Stream.Bytes().empty()) {
    return message + "\n" +
           QString(NothingReceivedText).arg(QString::fromStdString(ComPort), QString::number(Speed)).toStdString();
  }
  // A wrong sum leaves every byte in the stream: when the sum holds with
  // the other size, the ECR sends sums of that size.
  if (message != link::PortMessage(link::INVALID_CHECKSUM)) return message;
  const std::int32_t other = CheckSumSize == 2 ? 4 : 2;
  reader::TMemoryStream copy(Stream.Bytes());
  try {
    reader::CheckStreamSum(copy, other);
  } catch (const link::ECommError&) {
    return message;
  }
  return message + "\n" + QString(CheckSumOtherSizeText).arg(other).toStdString();
}

void TfmMain::DecodeReport(reader::TMemoryStream& stream) {
  // A report that cannot be decoded changes nothing on screen: the report
  // shown before stays in full (its lines, its file name in the status bar
  // and the commands that work on it), and before the first report there
  // is nothing to save, print or burn. The error goes to the caller.
  TDecodedReport report;
  DecodeReportStream(stream, report);
  const auto zeroByteNotice = ZeroByteNotice(report, reader::TReadBytesPL::kFiscalFileName);
  ShowReport(report.ReportFileName, std::move(report.Lines));
  // The read found the sum good at this size, so these are the bytes that
  // came (and that "Fiscal.bin" holds).
  rawBytes_ = reader::WithStreamSum(std::string_view(stream.Bytes()).substr(stream.Position()), CheckSumSize);
  reportUnsaved_ = true;
  reportReadAt_ = QDateTime::currentDateTime();
  if (zeroByteNotice) StBarPanel1->setText(StBarPanel1->text() + QStringLiteral("  ") + QString::fromStdString(*zeroByteNotice));
  acSave->setEnabled(true);
  acPrint->setEnabled(true);
  acBurn->setEnabled(burnAvailable_);
}

void TfmMain::ShowReport(const std::string& fileName, TReportLines lines) {
  ReportFileName = fileName;
  // The name that save and burn write (UTF-8), not the report's raw bytes.
  ShowFileNameStatus();
  lines_ = std::move(lines);
  lbResult->clear();
  QStringList items;
  items.reserve(static_cast<qsizetype>(lines_.size()));
  for (const std::string_view line : lines_) items << Display(line);
  // One update for the whole report.
  lbResult->setUpdatesEnabled(false);
  lbResult->addItems(items);
  lbResult->setUpdatesEnabled(true);
  lbResult->setCurrentRow(0);
}

// --- Save ---------------------------------------------------------------

void TfmMain::acSaveExecute() {
  RunCommand([this] { SaveReport(); });
}

bool TfmMain::SaveReport() {
  const std::optional<QString> chosen = ChooseFolder ? ChooseFolder() : RunFolderDialog();
  if (!chosen) return false;
  const std::string folder = chosen->toStdString();
  const TReportSave save = tallyra::app::SaveReport(folder, ReportFileName, lines_, &rawBytes_, false);
  if (save.Result != TSaveResult::Saved) {
    const QString question = QString::fromStdString(save.ExistingPath + " " + FileExistsText);
    // No is the default: Enter never replaces a file.
    if (AppMessageBox(this, question, kMsgWarning, MB_YESNO | MB_DEFBUTTON2) != IDYES) return false;
    tallyra::app::SaveReport(folder, ReportFileName, lines_, &rawBytes_, true);
  }
  reportUnsaved_ = false;
  lastFolder_ = *chosen;
  StBarPanel1->setText(QString(SavedText).arg(QDir::toNativeSeparators(
      QString::fromStdString(ReportFilePath(folder, ReportFileName)))));
  return true;
}

bool TfmMain::ConfirmReportMayGo() {
  if (!reportUnsaved_) return true;
  const QString question = QString(UnsavedReportText).arg(QString::fromStdString(ReportDiskFileName(ReportFileName)));
  switch (AppMessageBox(this, question, kMsgQuestion, MB_SAVEDISCARDCANCEL)) {
    case IDYES: {
      // A save that fails or is called off keeps the report (and the window).
      bool saved = false;
      RunCommand([this, &saved] { saved = SaveReport(); });
      return saved;
    }
    case IDNO: return true;
    default: return false;
  }
}

void TfmMain::closeEvent(QCloseEvent* event) {
  if (ConfirmReportMayGo()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// --- Print --------------------------------------------------------------

void TfmMain::acPrintExecute() {
  RunCommand([this] {
    QPrinter printer(QPrinter::HighResolution);
    // Print to PDF proposes the report's name.
    printer.setDocName(QFileInfo(QString::fromStdString(ReportDiskFileName(ReportFileName))).completeBaseName());
    const bool confirmed = ExecPrintDialog ? ExecPrintDialog(printer) : [&] {
      QPrintDialog PrintDialog1(&printer, this);
      ProposePdfFile(PrintDialog1);
      return PrintDialog1.exec() == QDialog::Accepted;
    }();
    if (!confirmed) return;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
      lastPdfFolder_ = QFileInfo(printer.outputFileName()).absolutePath();
    }
    PrintLines(printer, lines_);
  });
}

QString TfmMain::ProposedPdfFile() const {
  const QString folder = !lastPdfFolder_.isEmpty() ? lastPdfFolder_ : lastFolder_;
  if (folder.isEmpty()) return {};
  const QString name = QFileInfo(QString::fromStdString(ReportDiskFileName(ReportFileName))).completeBaseName();
  return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

void TfmMain::ProposePdfFile(QPrintDialog& dialog) const {
  // Qt's print dialog proposes the document's name in the current or the
  // home folder; its file field (named "filename") gets the folder of the
  // last PDF file, or of the last save, with the report's name. The
  // printer chosen by default stays as it is.
  const QString proposed = ProposedPdfFile();
  if (proposed.isEmpty()) return;
  if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) field->setText(proposed);
}

void TfmMain::PrintLines(QPrinter& printer, const TReportLines& lines) {
  // 15 mm all round, and on every page a header with the report's name
  // and "page x of y".
  printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  QPainter painter;
  bool ok = painter.begin(&printer);
  if (ok) {
    painter.setFont(support::ui::FixedPitchFontPoints(kPrintFontPoints));
    const QFontMetrics metrics = painter.fontMetrics();
    const int pageHeight = painter.viewport().height();
    const int pageWidth = painter.viewport().width();
    const int headerHeight = 2 * metrics.lineSpacing();
    const int perPage = std::max(1, (pageHeight - headerHeight) / metrics.lineSpacing());
    const int lineCount = static_cast<int>(lines.size());
    const int pages = std::max(1, (lineCount + perPage - 1) / perPage);
    const QString name = QString::fromStdString(ReportDiskFileName(ReportFileName));
    int index = 0;
    for (int page = 1; page <= pages && ok; ++page) {
      if (page > 1 && !printer.newPage()) {
        ok = false;
        break;
      }
      painter.drawText(0, metrics.ascent(), name);
      const QString pageText = QString(PrintPageText).arg(page).arg(pages);
      painter.drawText(pageWidth - metrics.horizontalAdvance(pageText), metrics.ascent(), pageText);
      int top = headerHeight;
      for (int row = 0; row < perPage && index < lineCount; ++row, ++index) {
        painter.drawText(0, top + metrics.ascent(), Display(lines[static_cast<std::size_t>(index)]));
        top += metrics.lineSpacing();
      }
    }
    ok = painter.end() && ok;
  }
  if (!ok || printer.printerState() == QPrinter::Error) {
    AppMessageBox(this, QStringLiteral("Error Printing text."), kMsgError, MB_OK);
  }
}

// --- Burn ---------------------------------------------------------------

void TfmMain::BurnWithShellBurner() {
  RunCommand([this] {
    if (!CDBurner || CDBurner->IsBurning()) return;
    // The report goes into a private temporary folder of this burn, never
    // beside the program: that folder may be read-only (an installed
    // program), and a user's file of the same name there stays untouched.
    burnFolder_ = std::make_unique<burn::TPrivateTempFolder>();
    const std::string folder = burnFolder_->Path();
    BurnFileName = ReportFilePath(folder, ReportFileName);
    // The disc proves itself: the report, its raw copy, a README.txt and a
    // SHA256SUMS of them all, under a volume name made from the report's.
    tallyra::app::SaveReport(folder, ReportFileName, lines_, &rawBytes_, true);
    const std::string report = ReportDiskFileName(ReportFileName);
    std::vector<std::string> files{report, RawCopyFileName(report)};
    const burn::TDiscIndexResult index = burn::WriteDiscIndex(folder, files);
    if (index.Error != 0) {
      throw EFCreateError(FormatText("Cannot create file \"%s\". %s", {index.Path, support::WriteErrorText(index.Error)}),
                          index.Error);
    }
    files.insert(files.end(), {burn::kDiscReadmeName, support::kManifestFileName});
    for (const std::string& name : files) CDBurner->AddFile(burn::JoinPath(folder, name));
    CDBurner->SetVolumeName(burn::DiscVolumeName(report));

    burn::ui::TBurnProgressForm form(this);
    form.OnCancel = [this] { CDBurner->CancelBurn(); };
    burnForm_ = &form;
    burnResult_.reset();
    CDBurner->StartBurn();  // a burn that cannot start ends here and now
    if (!burnResult_) form.exec();
    burnForm_ = nullptr;
    const bool cancelled = form.CancelRequested();
    const std::int32_t result = burnResult_.value_or(-1);
    if (cancelled && result != 0) {
      AppMessageBox(this, BurnCancelledText, kMsgInformation, MB_OK);
    } else {
      ShowBurnResult(result);
    }
  });
}

void TfmMain::BurnToImageFile() {
  RunCommand([this] {
    const QString folder = !lastImageFolder_.isEmpty() ? lastImageFolder_
                           : !lastFolder_.isEmpty()    ? lastFolder_
                                                       : QDir::homePath();
    const QString proposed = QDir(folder).filePath(
        QFileInfo(QString::fromStdString(ReportDiskFileName(ReportFileName))).completeBaseName() +
        QStringLiteral(".iso"));
    const std::optional<QString> chosen = ChooseImageFile ? ChooseImageFile(proposed) : [&]() -> std::optional<QString> {
      QFileDialog dialog(this, ImageFileCaption, proposed, ImageFileFilter);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setDefaultSuffix(QStringLiteral("iso"));
      dialog.selectFile(proposed);
      if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
      return dialog.selectedFiles().constFirst();
    }();
    if (!chosen || chosen->isEmpty()) return;
    const QString image = QFileInfo(*chosen).absoluteFilePath();
    const QFileInfo existing(image);
    // The file dialog asked before a file is replaced; xorriso would add
    // a session to an image that is there, so it goes first. Anything but
    // a file is never written.
    if (existing.exists() || existing.isSymLink()) {
      if (!existing.isFile() || existing.isSymLink()) {
        AppMessageBox(this, QString(NotAFileText).arg(QDir::toNativeSeparators(image)), kMsgWarning, MB_OK);
        return;
      }
      if (!QFile::remove(image)) {
        throw std::runtime_error(FormatText("Cannot create file \"%s\"", {image.toStdString()}));
      }
    }
    lastImageFolder_ = existing.absolutePath();
    burn::TBurnServiceOptions options = burnOptions_;
    options.device = "stdio:" + image.toStdString();
    auto imageBurner = std::make_unique<burn::cdburner::TCDBurner>(this, dispatcher_, options);
    // The image's folder must be writable (xorriso is known to be there).
    if (!imageBurner->Equipped()) {
      throw std::runtime_error(FormatText("Cannot create file \"%s\"", {image.toStdString()}));
    }
    imageBurner->OnBurnDone = [this](std::int32_t result) { CDBurnerBurnDone(result); };
    imageBurner->OnBurnProgress = [this](const burn::TBurnProgress& progress) {
      if (burnForm_ != nullptr) burnForm_->ShowProgress(progress);
    };
    // The burn command's own flow, with the image file as its recorder.
    std::swap(CDBurner, imageBurner);
    struct TGiveBack {
      std::unique_ptr<burn::cdburner::TCDBurner>& held;
      std::unique_ptr<burn::cdburner::TCDBurner>& other;
      ~TGiveBack() { std::swap(held, other); }
    } giveBack{CDBurner, imageBurner};
    BurnWithShellBurner();
  });
}

void TfmMain::CDBurnerBurnDone(std::int32_t result) {
  if (!BurnFileName.empty()) std::remove(BurnFileName.c_str());
  burnFolder_.reset();
  burnResult_ = result;
  if (burnForm_ != nullptr) burnForm_->Finish();
}

void TfmMain::ShowBurnResult(std::int32_t result) {
  if (result == 0) {
    const QString file = Display(ReportFileName);
    // An image file is named as a file, without the recorder's "stdio:".
    QString drive = QString::fromStdString(CDBurner->BurnerDrive());
    if (drive.startsWith(QStringLiteral("stdio:"))) drive = QDir::toNativeSeparators(drive.mid(6));
    AppMessageBox(this, QString(BurnDoneText).arg(file, drive),
                  kMsgInformation, MB_OK);
    return;
  }
  // xorriso names an image file with its "stdio:" prefix: the user sees the
  // file.
  QString reason = QString::fromStdString(CDBurner->LastError());
  reason.replace(QRegularExpression(QStringLiteral("\\bstdio:(?=/)")), QString());
  AppMessageBox(this, QString(BurnFailedText).arg(reason), kMsgError, MB_OK);
}

// --- Dialogs ------------------------------------------------------------

bool TfmMain::RunReportDialog() {
  report::ui::TfmTypeReport dialog(this);
  dialog.UseMemory(&reportInput_);
  dialog.SetPort(ComPort, Speed);
  dialog.SetEcr(Ecr);
  dialog.exec();
  if (!dialog.ReportAccepted()) return false;
  // The next run's dialog opens with it too; a settings file that cannot
  // be written costs only that.
  if (!report::SaveLastReport(SettingsFileName(), report::ui::ParametersOf(reportInput_))) {
    support::WriteLog("The report asked for cannot be kept in " + SettingsFileName());
  }
  return true;
}

std::optional<QString> TfmMain::RunFolderDialog() {
  TfrmChoiseDir dialog(this);
  // The folder used last, this run.
  if (!lastFolder_.isEmpty() && QDir(lastFolder_).exists()) dialog.SetDirName(lastFolder_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.GetDirName();
}

// --- Menu ---------------------------------------------------------------

void TfmMain::Serialport1Click() {
  RunCommand([this] {
    if (!TfmChooseComAndSpeed::EditPortSettings(*this, this)) return;
    // The same texts as at start, in the user's language.
    UseSessionPort(ComPort);
  });
}

void TfmMain::About1Click() {
  RunCommand([this] {
    TfmAbout about(AppTitle(), this, QString::fromStdString(support::FilesInUseText(SettingsFileName())));
    about.exec();
  });
}

}  // namespace tallyra::app::ui

