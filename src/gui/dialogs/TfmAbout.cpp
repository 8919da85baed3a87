/*
 * Builds the About dialog: an icon, a bold company label, a read-only version line, two link
 * labels, an optional files-in-use label and an export button, all laid out in a fixed-size box.
 * FormCreate runs last: it loads each named child's text in the user's language with built-in
 * defaults, translates the labels at the start of the files-in-use lines, and derives the link
 * targets from the label texts. The export button writes the form's texts to a folder, chosen by
 * ChooseExportFolder when that is set or else by a directory dialog, and reports the two file
 * paths.
 */
#include "gui/dialogs/TfmAbout.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/dialogs/AppMessageBox.h"
#include "gui/widgets/AppIcon.h"
#include "gui/widgets/ChildWidget.h"
#include "gui/widgets/FormStrings.h"
#include "gui/widgets/TBitBtn.h"
#include "gui/widgets/TURLLabel.h"

namespace tallyra::app::ui {

TfmAbout::TfmAbout(const QString& title, QWidget* parent, const QString& filesInUse) : QDialog(parent) {
  // kSection serves as both the object name and the strings section used by FormCreate and the
  // export.
  setObjectName(QString::fromLatin1(kSection));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  // Created in the order of the translation dump.
  btnOK = MakeChild<i18n::ui::TBitBtn>(this, "btnOK", style()->standardIcon(QStyle::SP_DialogOkButton),
                                   QStringLiteral("OK"));
  // Left empty here; FormCreate hands LoadFormStrings a built-in text for each of these under its
  // object name.
  lblCompany = MakeChild<QLabel>(this, "lblCompany", QString());
  lblSite = MakeChild<i18n::ui::TURLLabel>(this, "lblSite", QString());
  lblAddress = MakeChild<QLabel>(this, "lblAddress", QString());
  lblPhones = MakeChild<QLabel>(this, "lblPhones", QString());
  lblFax = MakeChild<QLabel>(this, "lblFax", QString());
  lblEmail1 = MakeChild<QLabel>(this, "lblEmail1", QStringLiteral("e-mail:"));
  lblMail = MakeChild<i18n::ui::TURLLabel>(this, "lblMail", QString());
  btnExportTexts =
      MakeChild<QPushButton>(this, "btnExportTexts", QStringLiteral("Export texts for translation..."));
  // edVersion is not among FormCreate's keys, so the title passed in is what it keeps.
  edVersion = MakeChild<QLineEdit>(this, "edVersion", title);
  // Without names: neither is a text of the translation templates.
  imgIcon = MakeChild<QLabel>(this, "", QString());
  imgIcon->setPixmap(AppIcon().pixmap(64, 64));
  lblFilesInUse = MakeChild<QLabel>(this, "", filesInUse);
  lblFilesInUse->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // With no files in use the label is hidden, and the vertical layout leaves it out.
  lblFilesInUse->setVisible(!filesInUse.isEmpty());
  setWindowIcon(AppIcon());

  QFont companyFont = lblCompany->font();
  companyFont.setBold(true);
  // Scales the inherited size, for example from 9 pt to 14.4 pt.
  companyFont.setPointSizeF(companyFont.pointSizeF() * 1.6);
  lblCompany->setFont(companyFont);
  lblCompany->setStyleSheet(QStringLiteral("color: #0000c0;"));
  for (i18n::ui::TURLLabel* link : {lblSite, lblMail}) {
    link->setStyleSheet(QStringLiteral("color: #0000c0;"));
    // OverFont is the label's own font with underlining added.
    link->OverFont = link->font();
    link->OverFont.setUnderline(true);
  }
  edVersion->setReadOnly(true);
  edVersion->setFrame(false);
  edVersion->setFocusPolicy(Qt::NoFocus);
  edVersion->setAlignment(Qt::AlignCenter);
  edVersion->setStyleSheet(QStringLiteral("background: transparent;"));
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  // Keeps Enter on OK: in a dialog, a focused auto-default button would otherwise become the
  // default and take Enter.
  btnExportTexts->setAutoDefault(false);
  // Any exception from the export shows up as an error box instead of reaching the event loop.
  connect(btnExportTexts, &QPushButton::clicked, this, [this] { RunCommand([this] { btnExportTextsClick(); }); });

  auto* layout = MakeChild<QVBoxLayout>(this, "");
  layout->setSpacing(6);
  layout->setContentsMargins(24, 16, 24, 16);
  layout->addWidget(imgIcon, 0, Qt::AlignHCenter);
  layout->addWidget(lblCompany, 0, Qt::AlignHCenter);
  layout->addWidget(edVersion);
  layout->addSpacing(8);
  layout->addWidget(lblSite);
  layout->addWidget(lblAddress);
  layout->addWidget(lblPhones);
  layout->addWidget(lblFax);
  auto* mail = AddChildLayout<QHBoxLayout>(layout);
  mail->addWidget(lblEmail1);
  mail->addWidget(lblMail);
  mail->addStretch();
  layout->addSpacing(8);
  layout->addWidget(lblFilesInUse);
  layout->addSpacing(8);
  auto* buttons = AddChildLayout<QHBoxLayout>(layout);
  buttons->addWidget(btnExportTexts);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  // The dialog takes the layout's size hint and cannot be resized; it follows the texts that
  // FormCreate sets afterwards.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Runs after every child exists, because it reads and rewrites their texts by name.
  FormCreate();
}

void TfmAbout::FormCreate() {
  i18n::ui::LoadFormStrings(this, kSection,
                            {{"Caption", QStringLiteral("About")},
                             {"btnOK", QStringLiteral("OK")},
                             {"lblCompany", QStringLiteral("Tallyra")},
                             {"lblSite", QStringLiteral("https://tallyra.example")},
                             {"lblAddress", QStringLiteral("Tallyra, 1 Example Street, Example City")},
                             {"lblPhones", QStringLiteral("Phone: +1 555 0100")},
                             {"lblFax", QStringLiteral("Fax: +1 555 0101")},
                             {"lblMail", QStringLiteral("support@tallyra.example")},
                             {"btnExportTexts", QStringLiteral("Export texts for translation...")}});
  const i18n::ui::TFormStrings strings(kSection);
  // The export message; %1 and %2 receive the two file paths.
  exportedText_ = strings.Read("EXPORTED", QStringLiteral("Written: %1 and %2"));
  // The labels of the files in use ("Settings:", "Log:", "Texts:") in
  // the user's language; the paths stay as they are.
  QStringList lines = lblFilesInUse->text().split(QLatin1Char('\n'));
  const struct {
    const char* key;
    QString builtIn;
  } labels[] = {{"FILE_SETTINGS", QStringLiteral("Settings:")},
                {"FILE_LOG", QStringLiteral("Log:")},
                {"FILE_TEXTS", QStringLiteral("Texts:")}};
  for (const auto& label : labels) {
    const QString translated = strings.Read(label.key, label.builtIn);
    for (QString& line : lines) {
      // Only a line that starts with the built-in label followed by a space is changed. The rest,
      // including that space and the path, stays, so "Log: x" with a translation "Journal:"
      // becomes "Journal: x".
      if (line.startsWith(label.builtIn + QLatin1Char(' '))) line = translated + line.mid(label.builtIn.size());
    }
  }
  lblFilesInUse->setText(lines.join(QLatin1Char('\n')));
  // The link targets come from the loaded texts, so a translated address is also where the link
  // goes.
  lblSite->URLText = lblSite->text();
  lblMail->URLText = QStringLiteral("mailto:") + lblMail->text();
}

void TfmAbout::btnExportTextsClick() {
  const std::optional<QString> folder =
      ChooseExportFolder ? ChooseExportFolder() : [this]() -> std::optional<QString> {
        const QString chosen = QFileDialog::getExistingDirectory(this, btnExportTexts->text().remove(QLatin1Char('&')),
                                                                 QDir::homePath());
        // An empty result means the dialog was cancelled; nothing is written and no message
        // appears.
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
      }();
  if (!folder) return;
  i18n::ui::DumpFormStrings(this, kSection, folder->toStdString());
  const QDir dir(*folder);
  // The message names fmAbout.ini and fmAbout.txt inside the chosen folder, with the platform's
  // path separators.
  AppMessageBox(this,
                QString(exportedText_)
                    .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("fmAbout.ini"))),
                         QDir::toNativeSeparators(dir.filePath(QStringLiteral("fmAbout.txt")))),
                kMsgInformation, MB_OK);
}

}  // namespace tallyra::app::ui
