// Qt's own texts (message box buttons, the print and file dialogs) in the
// language of the strings file in use: that file names its language under
// key LANGUAGE of section "fmMain" ("pl" in Strings.pl.ini); without one
// the texts are English, as built in. Qt's translations come from the
// system (Debian qt6-translations-l10n); a missing one leaves Qt English.
#pragma once

#include <QString>

namespace tallyra::i18n::ui {

/// The language of the strings file in use ("en" when it names none).
QString TextsLanguage();

/// Installs Qt's translations for `language` in the application, in
/// place of the ones installed before. True when they were found (or the
/// language is English, Qt's own).
bool UseQtTranslations(const QString& language);

}  // namespace tallyra::i18n::ui
