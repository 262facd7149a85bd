// The month's calculation: remainder, its text, the verdict, and which text a
// failure names.
#include <QTest>

#include "budget/budget.h"
#include "verdicts.h"

namespace {

// Kept as QByteArray because the "verdict" column has that type: Qt Test checks a streamed value's
// type against its column, and a plain char array would go in as a QString.
const QByteArray kSurplus = kSurplusVerdict;
const QByteArray kDeficit = kDeficitVerdict;

// Borrows the bytes without copying, so the array must outlive the view. The size is passed along,
// so an empty text becomes a view of length 0.
std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Copies by explicit length, since a string_view need not end in a null byte.
QByteArray Bytes(std::string_view text) {
  return {text.data(), static_cast<qsizetype>(text.size())};
}

}  // namespace

// Qt Test runs each slot once per row of the table that its `_data` partner fills. QFETCH finds
// columns by name and type, so a renamed column must be renamed in both.
class BudgetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void calculates_data();
  void calculates();
  void reportsFirstBadText_data();
  void reportsFirstBadText();
};

void BudgetTest::calculates_data() {
  // Five texts per row, since the test indexes 0 to 4: income first, then food, clothing, study
  // and entertainment, which are subtracted from it.
  QTest::addColumn<QByteArrayList>("texts");
  QTest::addColumn<qint64>("remainder");
  QTest::addColumn<QByteArray>("remainderText");
  QTest::addColumn<QByteArray>("verdict");

  // 1000 - (200 + 300 + 100 + 400) = 0. Together with "one above zero" this pins the boundary: a
  // surplus starts at 1.
  QTest::newRow("exactly zero is a deficit") << QByteArrayList{"1000", "200", "300", "100", "400"}
                                             << qint64{0} << QByteArray("0") << kDeficit;
  QTest::newRow("surplus") << QByteArrayList{"1000", "100", "100", "100", "100"} << qint64{600}
                           << QByteArray("600") << kSurplus;
  QTest::newRow("one above zero") << QByteArrayList{"1", "0", "0", "0", "0"} << qint64{1}
                                  << QByteArray("1") << kSurplus;
  QTest::newRow("deficit") << QByteArrayList{"1000", "1500", "0", "0", "0"} << qint64{-500}
                           << QByteArray("-500") << kDeficit;
  QTest::newRow("negative expense raises remainder")
      << QByteArrayList{"0", "-10", "0", "0", "0"} << qint64{10} << QByteArray("10") << kSurplus;
  QTest::newRow("negative income accepted")
      << QByteArrayList{"-5", "0", "0", "0", "0"} << qint64{-5} << QByteArray("-5") << kDeficit;
  // "$64" and "0x0A" are hexadecimal, and a leading blank is accepted: 100 - 5 - 10 - 0 + 1 = 86.
  QTest::newRow("mixed forms") << QByteArrayList{" $64", "+5", "0x0A", "000", "-1"} << qint64{86}
                               << QByteArray("86") << kSurplus;
  // Beyond 32 bits the remainder stays exact, and so does the verdict.
  QTest::newRow("exact past largest 32-bit")
      << QByteArrayList{"2147483647", "-1", "0", "0", "0"} << qint64{2147483648}
      << QByteArray("2147483648") << kSurplus;
  // 2147483647 + 4 * 2147483648 = 10737418239, so the sum needs 64 bits although each text fits in
  // 32.
  QTest::newRow("largest possible remainder")
      << QByteArrayList{"2147483647", "-2147483648", "-2147483648", "-2147483648", "-2147483648"}
      << qint64{10737418239} << QByteArray("10737418239") << kSurplus;
  // The opposite extreme: -2147483648 - 4 * 2147483647 = -10737418236.
  QTest::newRow("smallest possible remainder")
      << QByteArrayList{"-2147483648", "2147483647", "2147483647", "2147483647", "2147483647"}
      << qint64{-10737418236} << QByteArray("-10737418236") << kDeficit;
  QTest::newRow("smallest 32-bit") << QByteArrayList{"-2147483648", "0", "0", "0", "0"}
                                   << qint64{INT32_MIN} << QByteArray("-2147483648") << kDeficit;
}

void BudgetTest::calculates() {
  QFETCH(QByteArrayList, texts);
  QFETCH(qint64, remainder);
  QFETCH(QByteArray, remainderText);
  QFETCH(QByteArray, verdict);

  // The views point into `texts`, which lives until the end of this function.
  const TBudgetResult result = CalculateBudget(View(texts[0]), View(texts[1]), View(texts[2]),
                                               View(texts[3]), View(texts[4]));
  QCOMPARE(result.Remainder, remainder);
  QCOMPARE(QByteArray::fromStdString(result.RemainderText), remainderText);
  QCOMPARE(Bytes(result.VerdictText), verdict);
}

void BudgetTest::reportsFirstBadText_data() {
  QTest::addColumn<QByteArrayList>("texts");
  QTest::addColumn<QByteArray>("message");

  QTest::newRow("all empty: income named")
      << QByteArrayList{"", "", "", "", ""} << QByteArray("'' is not a valid integer value");
  // Both texts are bad; the message must quote the earlier one.
  QTest::newRow("income before food") << QByteArrayList{"abc", "xyz", "0", "0", "0"}
                                      << QByteArray("'abc' is not a valid integer value");
  QTest::newRow("food") << QByteArrayList{"1", "1.5", "0", "0", "0"}
                        << QByteArray("'1.5' is not a valid integer value");
  QTest::newRow("clothing") << QByteArrayList{"1", "2", "1,5", "x", "y"}
                            << QByteArray("'1,5' is not a valid integer value");
  QTest::newRow("study") << QByteArrayList{"1", "2", "3", "1e3", ""}
                         << QByteArray("'1e3' is not a valid integer value");
  // A trailing blank is refused, unlike the leading one in "mixed forms", and the message quotes
  // the text with its blank.
  QTest::newRow("entertainment with trailing blank")
      << QByteArrayList{"1", "2", "3", "4", "100 "}
      << QByteArray("'100 ' is not a valid integer value");
  // One past the largest 32-bit value gives the same message as malformed text.
  QTest::newRow("out of range") << QByteArrayList{"2147483648", "0", "0", "0", "0"}
                                << QByteArray("'2147483648' is not a valid integer value");
}

void BudgetTest::reportsFirstBadText() {
  QFETCH(QByteArrayList, texts);
  QFETCH(QByteArray, message);

  try {
    static_cast<void>(CalculateBudget(View(texts[0]), View(texts[1]), View(texts[2]),
                                      View(texts[3]), View(texts[4])));
    // Reached only when the call returns normally; without it, a bad text that was accepted would
    // pass the test.
    QFAIL("no failure");
  } catch (const EConvertError& failure) {
    QCOMPARE(QByteArray::fromStdString(failure.Message()), message);
  }
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(BudgetTest)
#include "budget_test.moc"
