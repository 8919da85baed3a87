// The folder choice dialog: a drive list, the folder list of the chosen
// drive, and a field for the name of a new folder that is made inside the
// current folder (button or Enter). The current folder is the one the user
// opened last (double click, or Enter in the list); GetDirName returns it.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tallyra::i18n::ui {
class TBitBtn;
}

namespace tallyra::app::ui {

class TfrmChoiseDir final : public QDialog {
  Q_OBJECT

 public:
  /// Section of "Strings.ini" with the dialog's texts.
  static constexpr const char* kSection = "frmChoiseDir";

  /// Opens the process's current folder and reads the texts of
  /// "Strings.ini".
  explicit TfrmChoiseDir(QWidget* parent = nullptr);

  /// The current folder of lbDir: the folder opened last.
  QString GetDirName() const;
  /// Opens `folder` (its drive is chosen in the drive list).
  void SetDirName(const QString& folder);

  /// Makes the folder named in eDirName inside the current folder, opens
  /// it and puts the focus on btnOK. An empty name does nothing; a name
  /// that is refused or a folder that cannot be made is reported through
  /// the general error display, and the current folder stays.
  void btnCreateDirClick();

  QComboBox* DriveComboBox1 = nullptr;
  QListWidget* lbDir = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* eDirName = nullptr;
  QPushButton* btnOK = nullptr;
  i18n::ui::TBitBtn* btnCancel = nullptr;
  QPushButton* btnCreateDir = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void OpenFolder(const std::string& folder);
  void DriveComboBox1Change(int index);
  /// Opens the folder of the highlighted entry of lbDir.
  void OpenHighlighted();

  std::vector<std::string> drives_;
  std::string current_;
};

}  // namespace tallyra::app::ui
