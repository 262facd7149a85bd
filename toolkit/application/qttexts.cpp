/*
 * Loads the qtbase_ catalogue of a language from Qt's translations folder and installs it; the
 * application object must exist first, as it owns the translator.
 */
#include "toolkit/application/qttexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace toolkit {

bool LoadQtTranslations(const QString& language) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_") + language,
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace toolkit
