#include "toolkit/text/font.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>

namespace toolkit {

namespace {

// Asked once per family: QFontDatabase::hasFamily() runs fontconfig's alias
// substitution on every call, which costs more than building the whole
// window. Keyed by the family in lower case.
QHash<QString, bool>& KnownFamilies() {
  static QHash<QString, bool> known;
  return known;
}

}  // namespace

bool EnsureFontFamily(const QString& family, const QStringList& files) {
  QHash<QString, bool>& known = KnownFamilies();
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
  // A layout names its font for every control: the file's name is made only
  // the first time.
  const QString key = family.toLower();
  const QHash<QString, bool>& known = KnownFamilies();
  if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
  return EnsureFontFamily(family, {QStringLiteral("/usr/share/wine/fonts/%1.ttf").arg(key)});
}

}  // namespace toolkit
