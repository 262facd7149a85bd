/*
 * Loads headerless 32-bit pixels as a square picture, taking the side from the file's size;
 * failure gives a null image.
 */
#include "toolkit/storedpixels.h"

#include <QFile>
#include <cmath>
#include <cstring>

namespace toolkit {

QImage ReadStoredPixels(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const auto side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(bytes.size() / 4))));
  // 4096 bytes give side 32; 4100 also round to 32 but fail this check, which keeps the copy
  // within the picture.
  if (side == 0 || bytes.size() != static_cast<qsizetype>(side) * side * 4) return {};
  QImage picture(side, side, QImage::Format_ARGB32);
  if (picture.isNull()) return {};
  // ARGB32 rows hold exactly `side` words each, with no padding.
  std::memcpy(picture.bits(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return picture;
}

}  // namespace toolkit
