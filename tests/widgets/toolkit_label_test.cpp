// A label paints its caption as QLabel does, in bounds that fit it: sized
// to its caption, it must look exactly as QLabel painting the same caption.
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QTest>

#include "toolkit/tlabel.h"

class ToolkitLabelTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void paintsAsQLabel_data();
  void paintsAsQLabel();
};

namespace {

void Dress(QLabel* label, const QString& caption, const QFont& font, bool enabled) {
  label->setFont(font);
  label->setText(caption);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  palette.setColor(QPalette::Window, QColor(192, 220, 192));
  label->setPalette(palette);
  label->setAutoFillBackground(true);
  label->setEnabled(enabled);
}

}  // namespace

void ToolkitLabelTest::paintsAsQLabel_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("pixels");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("cyrillic") << QStringLiteral("Развлечения") << 13 << true;
  QTest::newRow("diaeresis") << QStringLiteral("Учёба") << 13 << true;
  QTest::newRow("kerned pairs") << QStringLiteral("AVAWay To") << 20 << true;
  QTest::newRow("small") << QStringLiteral("Вывод") << 8 << true;
  QTest::newRow("empty") << QString() << 13 << true;
  QTest::newRow("mnemonic left to QLabel") << QStringLiteral("Fish & Chips") << 13 << true;
  QTest::newRow("disabled left to QLabel") << QStringLiteral("Остаток") << 13 << false;
}

void ToolkitLabelTest::paintsAsQLabel() {
  QFETCH(QString, caption);
  QFETCH(int, pixels);
  QFETCH(bool, enabled);
  QFont font = QApplication::font();
  font.setPixelSize(pixels);

  TLabel label;
  Dress(&label, caption, font, enabled);
  label.AdjustBounds();
  QLabel plain;
  plain.setTextFormat(Qt::PlainText);
  plain.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Dress(&plain, caption, font, enabled);
  // A size of its own as well: a caption measured too narrow would show
  // as one cut off where QLabel's is not.
  const QSize size = label.size() + QSize(4, 2);
  label.resize(size);
  plain.resize(size);

  const QImage painted = label.grab().toImage();
  const QImage expected = plain.grab().toImage();
  QCOMPARE(painted.size(), expected.size());
  QCOMPARE(painted, expected);
  if (!caption.isEmpty()) QVERIFY(label.width() > 4);
}

QTEST_MAIN(ToolkitLabelTest)
#include "toolkit_label_test.moc"
