#include "toolkit/application/storedicon.h"

#include <QFile>
#include <cstring>

namespace toolkit {

QImage ReadStoredPixels(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // The side of the largest square the pixels fill, counted up (an icon is
  // a few dozen pixels wide) rather than taken from libm's sqrt().
  const qsizetype pixels = bytes.size() / 4;
  int side = 0;
  while (static_cast<qsizetype>(side + 1) * (side + 1) <= pixels) ++side;
  if (side == 0 || bytes.size() != static_cast<qsizetype>(side) * side * 4) return {};
  QImage picture(side, side, QImage::Format_ARGB32);
  if (picture.isNull()) return {};
  // ARGB32 rows hold exactly `side` words each, with no padding.
  std::memcpy(picture.bits(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return picture;
}

}  // namespace toolkit
