/*
 * Reads the language named by the strings file and swaps Qt's own translator for one in that
 * language.
 */
#include "gui/widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "gui/widgets/FormStrings.h"
#include "i18n/StringsFile.h"

namespace tallyra::i18n::ui {

QString TextsLanguage() {
  const QString language = TFormStrings(kMainSection).Read("LANGUAGE", QStringLiteral("en")).trimmed();
  return language.isEmpty() ? QStringLiteral("en") : language;
}

bool UseQtTranslations(const QString& language) {
  // Holds the one translator installed here; it is removed first, so a second call replaces it
  // instead of stacking another.
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  // English needs no translator: removing the old one has already brought back Qt's built-in
  // texts.
  if (language == QLatin1String("en")) return true;
  auto translator = std::make_unique<QTranslator>();
  // "qt_pl" gathers qtbase and the other modules' texts.
  if (!translator->load(QStringLiteral("qt_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // On failure the previous translator stays removed, so Qt's texts are English.
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

}  // namespace tallyra::i18n::ui
