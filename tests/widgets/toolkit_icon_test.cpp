// The icon as the program stores it: its pixels, written at build time from
// the PNG and read back at start with nothing decoded.
#include <QTest>

#include "toolkit/application/storedicon.h"

class ToolkitIconTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void programIconMatchesItsPng();
  void pixelsReadInOrder();
  void rejectsWhatIsNoSquare_data();
  void rejectsWhatIsNoSquare();

 private:
  QTemporaryDir folder_;
};

void ToolkitIconTest::programIconMatchesItsPng() {
  const QImage stored = toolkit::ReadStoredPixels(QStringLiteral(BUDGET_ICON_PIXELS));
  QImage png(QStringLiteral(BUDGET_ICON_PNG), "PNG");
  QVERIFY(!png.isNull());
  QCOMPARE(stored.size(), QSize(32, 32));
  png.convertTo(QImage::Format_ARGB32);
  // The pixels, word for word; the PNG also names its colour space, which
  // the window system never sees.
  const auto pixels = [](const QImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
  };
  QCOMPARE(pixels(stored), pixels(png));
}

void ToolkitIconTest::pixelsReadInOrder() {
  // Half-transparent red, opaque green, blue, and a clear pixel, row by row.
  const quint32 words[] = {0x80ff0000u, 0xff00ff00u, 0xff0000ffu, 0x00000000u};
  const QString path = folder_.filePath(QStringLiteral("four"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(words), sizeof words);
  file.close();

  const QImage picture = toolkit::ReadStoredPixels(path);
  QCOMPARE(picture.size(), QSize(2, 2));
  QCOMPARE(picture.pixel(0, 0), 0x80ff0000u);
  QCOMPARE(picture.pixel(1, 0), 0xff00ff00u);
  QCOMPARE(picture.pixel(0, 1), 0xff0000ffu);
  QCOMPARE(picture.pixel(1, 1), 0x00000000u);
}

void ToolkitIconTest::rejectsWhatIsNoSquare_data() {
  QTest::addColumn<int>("bytes");
  QTest::newRow("empty") << 0;
  QTest::newRow("less than a pixel") << 3;
  QTest::newRow("three pixels") << 12;
  QTest::newRow("a square and one byte more") << 17;
  QTest::newRow("a square less one pixel") << 32 * 32 * 4 - 4;
}

void ToolkitIconTest::rejectsWhatIsNoSquare() {
  QFETCH(int, bytes);
  const QString path = folder_.filePath(QString::number(bytes));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(bytes, '\x7f'));
  file.close();
  QVERIFY(toolkit::ReadStoredPixels(path).isNull());
}

QTEST_GUILESS_MAIN(ToolkitIconTest)
#include "toolkit_icon_test.moc"
