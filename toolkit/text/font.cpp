#include "toolkit/text/font.h"

#include <fontconfig/fontconfig.h>

#include <QFile>
#include <QFontDatabase>
#include <QSet>

namespace toolkit {

namespace {

// Registers the family from Wine's font package when no installed font has
// it; asked once per family: QFontDatabase::hasFamily() runs fontconfig's
// alias substitution on every call, which costs more than building the
// whole window. Keyed by the family in lower case.
void RegisterFamilyOnce(const QString& family) {
  static QSet<QString> asked;
  const QString key = family.toLower();
  if (asked.contains(key)) return;
  asked.insert(key);
  if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return;
  const QString file = QStringLiteral("/usr/share/wine/fonts/%1.ttf").arg(key);
  if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
}

}  // namespace

QFont LayoutFont(const QString& family, int height) {
  RegisterFamilyOnce(family);
  QFont font(family);
  font.setPixelSize(height < 0 ? -height : height);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

void ReadFontConfiguration() { FcInit(); }

}  // namespace toolkit
