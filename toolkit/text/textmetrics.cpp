#include "toolkit/text/textmetrics.h"

#include <QFontMetrics>
#include <QHash>
#include <QRawFont>
#include <cstdint>

namespace toolkit {

namespace {

std::uint16_t BigEndian16(const QByteArray& table, qsizetype offset) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(table[offset]) << 8) |
                                    static_cast<unsigned char>(table[offset + 1]));
}

int MeasureLineHeight(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  if (raw.isValid()) {
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    if (os2.size() >= 78 && head.size() >= 20) {
      const double unitsPerEm = BigEndian16(head, 18);
      const double pixels = raw.pixelSize();
      if (unitsPerEm > 0) {
        return RoundHalfAway(pixels * BigEndian16(os2, 74) / unitsPerEm) +
               RoundHalfAway(pixels * BigEndian16(os2, 76) / unitsPerEm);
      }
    }
  }
  const QFontMetrics metrics(font);
  return metrics.ascent() + metrics.descent();
}

}  // namespace

int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
  const bool negative = (product < 0) != (c < 0);
  const long long magnitude = ((product < 0 ? -product : product) + divisor / 2) / divisor;
  return static_cast<int>(negative ? -magnitude : magnitude);
}

int LineHeight(const QFont& font) {
  // Every label and field asks for the same few fonts, and reading a font's
  // tables costs far more than a lookup.
  // The font itself is the key: QFont::key() builds a text through
  // toString(), which formats the sizes as decimals on every call.
  static QHash<QFont, int> measured;
  if (const auto found = measured.constFind(font); found != measured.constEnd()) return *found;
  const int height = MeasureLineHeight(font);
  measured.insert(font, height);
  return height;
}

}  // namespace toolkit
