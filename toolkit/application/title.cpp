#include "toolkit/application/title.h"

namespace toolkit {

QString ApplicationTitleFromPath(const QString& programPath) {
  // Both separators count, so a path written either way gives the same title.
  const qsizetype lastSeparator = std::max(programPath.lastIndexOf(QLatin1Char('/')),
                                           programPath.lastIndexOf(QLatin1Char('\\')));
  QString name = programPath.mid(lastSeparator + 1);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  // The first character may be a surrogate pair; it keeps its case whole.
  const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(firstLength) + name.mid(firstLength).toLower();
}

}  // namespace toolkit
