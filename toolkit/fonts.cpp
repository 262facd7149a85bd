#include "toolkit/fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace toolkit {

bool EnsureFontFamily(const QString& family, const QStringList& files) {
  if (QFontDatabase::hasFamily(family)) return true;
  for (const QString& file : files) {
    if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) {
      return QFontDatabase::hasFamily(family);
    }
  }
  return false;
}

}  // namespace toolkit
