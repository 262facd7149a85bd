// A build step: writes the icon's pixels as the program stores them, a
// square of 32-bit ARGB words, row by row, in the byte order of the machine
// the program is built for (CMake's CMAKE_CXX_BYTE_ORDER), which in a cross
// build is not this one's.
//   iconpixels ICON.png OUTPUT LITTLE_ENDIAN|BIG_ENDIAN
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
  const bool big = argc == 4 && std::strcmp(argv[3], "BIG_ENDIAN") == 0;
  if (argc != 4 || (!big && std::strcmp(argv[3], "LITTLE_ENDIAN") != 0)) {
    std::fprintf(stderr, "usage: iconpixels ICON.png OUTPUT LITTLE_ENDIAN|BIG_ENDIAN\n");
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]), "png");
  const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32);
  if (picture.isNull() || picture.width() != picture.height()) {
    std::fprintf(stderr, "iconpixels: %s is no square PNG picture\n", argv[1]);
    return 1;
  }
  QByteArray words;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      char word[4];
      const quint32 pixel = picture.pixel(x, y);
      if (big) {
        qToBigEndian(pixel, word);
      } else {
        qToLittleEndian(pixel, word);
      }
      words.append(word, sizeof word);
    }
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(words) != words.size()) {
    std::fprintf(stderr, "iconpixels: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
