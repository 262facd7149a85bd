#include "toolkit/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>

namespace toolkit {

bool EnsureFontFamily(const QString& family, const QStringList& files) {
  // Asked once per family: QFontDatabase::hasFamily() runs fontconfig's
  // alias substitution on every call, which costs more than building the
  // whole window.
  static QHash<QString, bool> known;
  const QString key = family.toLower();
  if (const auto found = known.constFind(key); found != known.constEnd()) return *found;

  bool available = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
  for (qsizetype i = 0; !available && i < files.size(); ++i) {
    if (QFile::exists(files[i]) && QFontDatabase::addApplicationFont(files[i]) >= 0) {
      available = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    }
  }
  known.insert(key, available);
  return available;
}

bool EnsureDesktopFont(const QString& family) {
  return EnsureFontFamily(family,
                          {QStringLiteral("/usr/share/wine/fonts/%1.ttf").arg(family.toLower())});
}

}  // namespace toolkit
