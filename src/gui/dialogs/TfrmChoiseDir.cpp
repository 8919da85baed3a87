/*
 * Builds the folder dialog and keeps one current folder, current_, which every way of moving
 * changes through OpenFolder: the constructor, SetDirName, a drive choice, a double click or Enter
 * in the list, and a newly made folder. OpenFolder selects the folder's drive in the drive box and
 * refills the list from FolderEntries. Each list item carries its full path in the kPathRole slot,
 * so opening an entry reads that path rather than the indented text. eventFilter catches Enter in
 * the name field and in the list before the dialog's default-button handling sees it.
 */
#include "gui/dialogs/TfrmChoiseDir.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/FolderChoice.h"
#include "gui/dialogs/AppMessageBox.h"
#include "gui/widgets/ChildWidget.h"
#include "gui/widgets/FormStrings.h"
#include "gui/widgets/TBitBtn.h"

namespace tallyra::app::ui {

using i18n::ui::TBitBtn;

namespace {

// The item data slot that holds an entry's full path, since the shown text is indented and cannot
// be opened as it stands.
constexpr int kPathRole = Qt::UserRole;

// True only for a key press of Return or of the keypad Enter; other event types are never cast to
// QKeyEvent.
bool IsEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TfrmChoiseDir::TfrmChoiseDir(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmChoiseDir"));
  setWindowTitle(QStringLiteral("Choose a folder"));
  DriveComboBox1 = MakeChild<QComboBox>(this, "DriveComboBox1");
  lbDir = MakeChild<QListWidget>(this, "lbDir");
  Label1 = MakeChild<QLabel>(this, "Label1", QStringLiteral("Name of folder"));
  eDirName = MakeChild<QLineEdit>(this, "eDirName");
  btnOK = MakeChild<QPushButton>(this, "btnOK", QStringLiteral("OK"));
  btnCancel = MakeChild<TBitBtn>(this, "btnCancel", style()->standardIcon(QStyle::SP_DialogCancelButton),
                                 QStringLiteral("Cancel"));
  btnCreateDir = MakeChild<QPushButton>(this, "btnCreateDir", QStringLiteral("Create folder"));
  Label1->setBuddy(eDirName);
  lbDir->setMinimumSize(260, 220);
  // Enter in the name field makes the folder and Enter in the list opens
  // one (see eventFilter); anywhere else Enter presses the focused button,
  // or OK, the default button, so Enter confirms once "Create folder" has
  // put the focus on OK.
  btnOK->setDefault(true);
  for (QPushButton* button : {btnOK, static_cast<QPushButton*>(btnCancel), btnCreateDir}) button->setAutoDefault(true);

  auto* column = MakeChild<QVBoxLayout>(this, "");
  column->addWidget(DriveComboBox1);
  column->addWidget(lbDir, 1);
  column->addWidget(Label1);
  auto* nameRow = AddChildLayout<QHBoxLayout>(column);
  nameRow->addWidget(eDirName, 1);
  nameRow->addWidget(btnCreateDir);
  auto* buttons = AddChildLayout<QHBoxLayout>(column);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  // The dialog takes its layout's size hint and cannot be resized by the user.
  column->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnCreateDir, &QPushButton::clicked, this, &TfrmChoiseDir::btnCreateDirClick);
  // activated fires only on a user's choice, not on the setCurrentIndex in OpenFolder, so opening
  // a folder does not reopen its drive.
  connect(DriveComboBox1, &QComboBox::activated, this, &TfrmChoiseDir::DriveComboBox1Change);
  connect(lbDir, &QListWidget::itemDoubleClicked, this, [this] { OpenHighlighted(); });
  eDirName->installEventFilter(this);
  lbDir->installEventFilter(this);

  // The drive box gets its entries in drives_ order, so a box index is also an index into drives_,
  // which DriveComboBox1Change relies on.
  drives_ = MountedDrives();
  for (const std::string& drive : drives_) DriveComboBox1->addItem(QString::fromStdString(drive));
  FormCreate();
  SetDirName(QDir::currentPath());
}

void TfrmChoiseDir::FormCreate() {
  i18n::ui::LoadFormStrings(this, kSection,
                            {{"Self", QStringLiteral("Folder selection")},
                             {"Label1", QStringLiteral("Name of folder")},
                             {"btnOK", QStringLiteral("OK")},
                             {"btnCancel", QStringLiteral("Cancel")},
                             {"btnCreateDir", QStringLiteral("Create folder")}});
}

QString TfrmChoiseDir::GetDirName() const { return QString::fromStdString(current_); }

void TfrmChoiseDir::SetDirName(const QString& folder) {
  // A relative folder is resolved against the process's current folder and cleaned, so
  // "docs/../data" from /home/u opens "/home/u/data".
  OpenFolder(QDir::cleanPath(QDir(folder).absolutePath()).toStdString());
}

void TfrmChoiseDir::OpenFolder(const std::string& folder) {
  current_ = folder;
  const std::string drive = DriveOfFolder(folder, drives_);
  // findText gives -1 for a drive the box lacks, which leaves the box with nothing selected.
  DriveComboBox1->setCurrentIndex(DriveComboBox1->findText(QString::fromStdString(drive)));

  lbDir->clear();
  const QIcon opened = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  for (const TFolderEntry& entry : FolderEntries(folder, drive)) {
    auto* item = new QListWidgetItem(entry.Opened ? opened : closed,  // owned by lbDir
                                     QString(entry.Level * 2, QLatin1Char(' ')) + QString::fromStdString(entry.Name),
                                     lbDir);
    item->setData(kPathRole, QString::fromStdString(entry.Path));
    // Only the entry whose path equals the current folder is highlighted; if none matches, none
    // is.
    if (entry.Path == folder) lbDir->setCurrentItem(item);
  }
}

void TfrmChoiseDir::DriveComboBox1Change(int index) {
  // An index outside drives_, such as -1, is ignored.
  if (index >= 0 && index < static_cast<int>(drives_.size())) OpenFolder(drives_[static_cast<std::size_t>(index)]);
}

void TfrmChoiseDir::OpenHighlighted() {
  // With no highlighted entry nothing is opened.
  if (const QListWidgetItem* item = lbDir->currentItem()) OpenFolder(item->data(kPathRole).toString().toStdString());
}

void TfrmChoiseDir::btnCreateDirClick() {
  // When CreateSubFolder throws, OpenFolder is never reached, so the current folder stays as it
  // was.
  RunCommand([this] {
    const std::string made = CreateSubFolder(current_, eDirName->text().toStdString());
    // An empty result, as for an empty name, leaves the list and the focus as they are.
    if (made.empty()) return;
    OpenFolder(made);
    btnOK->setFocus();
  });
}

bool TfrmChoiseDir::eventFilter(QObject* watched, QEvent* event) {
  if (IsEnter(event)) {
    if (watched == eDirName) {
      btnCreateDirClick();
      // Returning true swallows the key, so the default button OK is not pressed as well.
      return true;
    }
    if (watched == lbDir) {
      OpenHighlighted();
      return true;
    }
  }
  // Every other event goes on to QDialog's own handling.
  return QDialog::eventFilter(watched, event);
}

}  // namespace tallyra::app::ui
