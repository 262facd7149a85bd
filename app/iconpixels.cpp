// A build step: writes the icon's pixels as the program stores them, a
// square of 32-bit ARGB words in the machine's byte order, row by row.
//   iconpixels ICON.png OUTPUT
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: iconpixels ICON.png OUTPUT\n");
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]), "png");
  const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32);
  if (picture.isNull() || picture.width() != picture.height()) {
    std::fprintf(stderr, "iconpixels: %s is no square PNG picture\n", argv[1]);
    return 1;
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  const auto size = static_cast<qint64>(picture.sizeInBytes());
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(reinterpret_cast<const char*>(picture.constBits()), size) != size) {
    std::fprintf(stderr, "iconpixels: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
