// The About box: the program's icon, product name and version, the
// maker's contact lines with a web and a mail link, and the files this
// copy uses (settings, log, texts). Its texts come from section "fmAbout" of
// "Strings.ini". Opening it writes nothing; its button "Export texts for
// translation..." writes the translation templates "fmAbout.txt" and
// "fmAbout.ini" into a folder the user chooses.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallyra::i18n::ui {
class TBitBtn;
class TURLLabel;
}  // namespace tallyra::i18n::ui

namespace tallyra::app::ui {

class TfmAbout final : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kSection = "fmAbout";

  /// `title`: the application title shown above the contact lines;
  /// `filesInUse`: the files of this copy, one a line (none shown if empty).
  explicit TfmAbout(const QString& title, QWidget* parent = nullptr, const QString& filesInUse = QString());

  i18n::ui::TBitBtn* btnOK;
  QLabel* lblCompany;
  i18n::ui::TURLLabel* lblSite;
  QLabel* lblAddress;
  QLabel* lblPhones;
  QLabel* lblFax;
  QLabel* lblEmail1;
  i18n::ui::TURLLabel* lblMail;
  /// Product name and version (an edit field: not a translated text).
  QLineEdit* edVersion;
  /// The program's icon; the files in use (paths: not translated texts).
  QLabel* imgIcon;
  QLabel* lblFilesInUse;
  QPushButton* btnExportTexts;

  /// Asks for the folder of the translation templates; by default the
  /// platform's folder dialog. Nothing: the export is called off.
  std::function<std::optional<QString>()> ChooseExportFolder;
  /// btnExportTextsClick: writes the templates into the chosen folder and
  /// says where (an error names the file that could not be written).
  void btnExportTextsClick();

 private:
  void FormCreate();

  QString exportedText_;
};

}  // namespace tallyra::app::ui
