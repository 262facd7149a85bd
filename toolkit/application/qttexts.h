// Qt's own texts in the program's language.
#pragma once

#include <QString>

namespace toolkit {

// Installs Qt's translation of its own texts (a field's context menu, the
// standard dialogs) into `language`, such as "ru", whatever the desktop's
// locale. Returns false, leaving Qt's English, when the system has none.
bool LoadQtTranslations(const QString& language);

}  // namespace toolkit
