// The toolkit's pure text rules: the application title from the program
// file's path, the failure box's period, the last-resort report, and the
// rounding every scaled measure uses.
#include <QTest>
#include <cmath>

#include "base/exception.h"
#include "toolkit/application/title.h"
#include "toolkit/failure/texts.h"
#include "toolkit/text/textmetrics.h"

// Runs tables of inputs and expected results, and a few thrown exceptions, through the toolkit's
// text and rounding functions. Qt Test pairs each slot with the slot of the same name ending in
// _data: that one fills a table, and the test then runs once per row, reading the columns back by
// name. The columns' types must therefore match the QFETCH types, and each row streams its values
// in column order. The tests share no fields, so they may run in any order or alone.
class ToolkitTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void titleFromPath_data();
  void titleFromPath();
  void failureBoxPeriod_data();
  void failureBoxPeriod();
  void lastResortReport();
  void lastResortForForeignFailure();
  void mulDivRoundsHalfAway_data();
  void mulDivRoundsHalfAway();
  void roundsHalfAway_data();
  void roundsHalfAway();
};

void ToolkitTextTest::titleFromPath_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");

  // A backslash separates folders on every platform. The folder goes first, leaving BUDGET.EXE,
  // the cut at the dot leaves BUDGET, and lower-casing all but the first letter gives Budget.
  QTest::newRow("windows path, capitals") << "C:\\Tools\\BUDGET.EXE"
                                          << "Budget";
  QTest::newRow("lower case kept") << "budget.exe"
                                   << "budget";
  QTest::newRow("rest lower-cased") << "MyBudget.exe"
                                    << "Mybudget";
  QTest::newRow("cut at first dot") << "family.budget.old.exe"
                                    << "family";
  QTest::newRow("no extension") << "CALC"
                                << "Calc";
  // The folder must be dropped before the cut at the first dot; the other way round, this path
  // would be cut to /opt/v1.
  QTest::newRow("dot in folder ignored") << "/opt/v1.2/budget"
                                         << "budget";
  QTest::newRow("dot in windows folder ignored") << "C:\\My.Tools\\Budget"
                                                 << "Budget";
  QTest::newRow("unix path") << "/usr/bin/budget"
                             << "budget";
  QTest::newRow("leading dot gives empty") << "/tmp/.budget"
                                           << "";
  QTest::newRow("bare name with leading dot") << ".hidden"
                                              << "";
  QTest::newRow("cyrillic lower-cased") << "/usr/bin/БЮДЖЕТ"
                                        << "Бюджет";
  QTest::newRow("first letter kept lower") << "/usr/bin/bUDGET"
                                           << "budget";
  // The first character takes two UTF-16 units. Both must come through unchanged, with only BC
  // after them lower-cased.
  QTest::newRow("non-bmp first character kept whole") << "/x/\U0001D400BC"
                                                      << "\U0001D400bc";
}

void ToolkitTextTest::titleFromPath() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(toolkit::ApplicationTitleFromPath(path), title);
}

void ToolkitTextTest::failureBoxPeriod_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");

  QTest::newRow("conversion failure gets period") << "'abc' is not a valid integer value"
                                                  << "'abc' is not a valid integer value.";
  // Only the last character decides, so the quotation marks earlier in the message have no effect.
  QTest::newRow("empty quote gets period") << "'' is not a valid integer value"
                                           << "'' is not a valid integer value.";
  QTest::newRow("ends with period") << "Done."
                                    << "Done.";
  QTest::newRow("ends with bang") << "Stop!"
                                  << "Stop!";
  QTest::newRow("ends with paren") << "(see above)"
                                   << "(see above)";
  QTest::newRow("ends with comma") << "a,"
                                   << "a,";
  QTest::newRow("ends with hyphen") << "a-"
                                    << "a-";
  QTest::newRow("ends with blank") << "a "
                                   << "a ";
  // A question mark does not count as an ending here, unlike the exclamation mark above, so the
  // period is added after it.
  QTest::newRow("ends with question") << "Why?"
                                      << "Why?.";
  QTest::newRow("ends with colon") << "Note:"
                                   << "Note:.";
  QTest::newRow("ends with digit") << "Code 7"
                                   << "Code 7.";
  QTest::newRow("ends with cyrillic") << "Ошибка"
                                      << "Ошибка.";
  // There is no last character to look at, and no lone period may appear.
  QTest::newRow("empty stays empty") << ""
                                     << "";
}

void ToolkitTextTest::failureBoxPeriod() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(toolkit::FailureBoxText(message), shown);
}

void ToolkitTextTest::lastResortReport() {
  try {
    // Caught below as the base Exception, yet the report must name EConvertError, so the name
    // cannot come from the reference's static type.
    throw EConvertError("Bad form");
  } catch (const Exception& failure) {
    const QString text = toolkit::LastResortText(failure);
    // The offset is eight upper-case hex digits padded with zeros. The message gains its period as
    // in the failure box, and lines end in CR LF.
    static const QRegularExpression format(QStringLiteral(
        "^Exception EConvertError in module toolkit_text_test at [0-9A-F]{8}\\.\\r\\n"
        "Bad form\\.\\r\\n$"));
    QVERIFY2(format.match(text).hasMatch(), qPrintable(text));
    // The offset lies inside this test program, not at its very start.
    QVERIFY(!text.contains(QStringLiteral(" at 00000000.")));
  }
  try {
    throw Exception("Already ends.");
  } catch (const Exception& failure) {
    // A message that already has its period must not get a second one.
    QVERIFY(toolkit::LastResortText(failure).endsWith(QStringLiteral("\r\nAlready ends.\r\n")));
  }
  try {
    throw Exception("");
  } catch (const Exception& failure) {
    // An empty message leaves its line empty: the first line's period and line end are followed
    // directly by another line end.
    QVERIFY(toolkit::LastResortText(failure).endsWith(QStringLiteral(".\r\n\r\n")));
  }
}

void ToolkitTextTest::lastResortForForeignFailure() {
  // Built but never thrown, so the report must work without a throw in progress.
  const std::out_of_range failure("index");
  QVERIFY(toolkit::LastResortText(failure).startsWith(
      QStringLiteral("Exception std::out_of_range in module ")));
}

void ToolkitTextTest::mulDivRoundsHalfAway_data() {
  QTest::addColumn<int>("a");
  QTest::addColumn<int>("b");
  QTest::addColumn<int>("c");
  QTest::addColumn<int>("result");

  QTest::newRow("exact") << 26 << 13 << 13 << 26;
  QTest::newRow("half up") << 1 << 3 << 2 << 2;
  // The product is -3, and -3 / 2 is -1.5. Plain integer division would give -1, and adding a half
  // before flooring would also give -1.
  QTest::newRow("negative half away") << -1 << 3 << 2 << -2;
  QTest::newRow("exact scaled edge") << 104 << 17 << 13 << 136;
  QTest::newRow("below half rounds down") << 105 << 17 << 13 << 137;
  QTest::newRow("negative below half rounds toward zero") << -105 << 17 << 13 << -137;
  // -11 * 120 / 96 is -13.75, so the sign survives and the size rounds to 14.
  QTest::newRow("font height to 120 dpi") << -11 << 120 << 96 << -14;
  QTest::newRow("points at 96 dpi") << 13 << 72 << 96 << 10;
}

void ToolkitTextTest::mulDivRoundsHalfAway() {
  QFETCH(int, a);
  QFETCH(int, b);
  QFETCH(int, c);
  QFETCH(int, result);
  QCOMPARE(toolkit::MulDiv(a, b, c), result);
}

void ToolkitTextTest::roundsHalfAway_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("result");

  QTest::newRow("whole") << 96.0 << 96;
  QTest::newRow("zero") << 0.0 << 0;
  QTest::newRow("half up") << 0.5 << 1;
  QTest::newRow("negative half away") << -0.5 << -1;
  // Rounding halves to the nearest even number would give 2 here.
  QTest::newRow("even half up") << 2.5 << 3;
  QTest::newRow("negative even half away") << -2.5 << -3;
  // The largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so an implementation that
  // adds a half and truncates would wrongly return 1.
  QTest::newRow("just below half") << 0.49999999999999994 << 0;
  QTest::newRow("negative just below half") << -0.49999999999999994 << 0;
  QTest::newRow("just below the next half") << 95.49999999999999 << 95;
  QTest::newRow("fraction of a dpi") << 119.9 << 120;
  QTest::newRow("negative fraction") << -13.4 << -13;
}

void ToolkitTextTest::roundsHalfAway() {
  QFETCH(double, value);
  QFETCH(int, result);
  QCOMPARE(toolkit::RoundHalfAway(value), result);
  // std::lround also rounds halves away from zero, whatever the rounding mode, so it checks the
  // table's expected values too.
  QCOMPARE(toolkit::RoundHalfAway(value), static_cast<int>(std::lround(value)));
}

// Starts only a core application, so these tests need no display; anything that needs fonts or
// widgets cannot be tested here.
QTEST_GUILESS_MAIN(ToolkitTextTest)
#include "toolkit_text_test.moc"
