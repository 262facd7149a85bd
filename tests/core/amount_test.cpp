// Reading and writing amounts: the grammar, the range limits, the exact
// failure message, reading past the view, and agreement with an independent
// reading on a million generated texts.
#include <QTest>

#include <charconv>
#include <climits>
#include <memory>
#include <random>

#include "amount_reference.h"
#include "amount_text_generator.h"
#include "base/exception.h"
#include "budget/amount.h"

namespace {

// Put into the output before each read, so that a rejected text can be shown to leave the caller's
// variable untouched, and an accepted one to have really written it.
constexpr Amount kSentinel = 0x5EA7;

// Takes the length from the array, not from a terminator, so a null byte inside the text reaches
// the reader. The view borrows the bytes, which must outlive it.
std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data to fill its table of rows. The tables pin down single rules of the grammar and of the
// messages; agreesWithReference and writesLikeToChars have no table and loop over generated input
// instead.
class AmountTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void readsAmounts_data();
  void readsAmounts();
  // Shares the table, so a row added to readsAmounts_data is also checked for reads past the end.
  void readsOnlyItsView_data() { readsAmounts_data(); }
  void readsOnlyItsView();
  void rejectsTexts_data();
  void rejectsTexts();
  void failureQuotesWholeText_data();
  void failureQuotesWholeText();
  void agreesWithReference();
  void writesAmounts_data();
  void writesAmounts();
  void writesLikeToChars();
};

void AmountTest::readsAmounts_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<qint32>("expected");

  QTest::newRow("zero") << QByteArray("0") << 0;
  QTest::newRow("decimal") << QByteArray("1000") << 1000;
  QTest::newRow("leading zeros") << QByteArray("000123") << 123;
  QTest::newRow("many zeros") << QByteArray("0000000000000000000007") << 7;
  QTest::newRow("leading spaces skipped") << QByteArray("   100") << 100;
  QTest::newRow("plus sign") << QByteArray("+5") << 5;
  QTest::newRow("minus sign") << QByteArray("-500") << -500;
  QTest::newRow("spaces then sign") << QByteArray("  -7") << -7;
  QTest::newRow("minus zero") << QByteArray("-0") << 0;
  QTest::newRow("largest") << QByteArray("2147483647") << INT32_MAX;
  QTest::newRow("smallest") << QByteArray("-2147483648") << INT32_MIN;
  QTest::newRow("largest with zeros") << QByteArray("002147483647") << INT32_MAX;
  QTest::newRow("hex dollar") << QByteArray("$64") << 100;
  QTest::newRow("hex x") << QByteArray("x64") << 100;
  QTest::newRow("hex X") << QByteArray("X64") << 100;
  QTest::newRow("hex 0x") << QByteArray("0x64") << 100;
  QTest::newRow("hex 0X") << QByteArray("0X64") << 100;
  QTest::newRow("hex mixed case digits") << QByteArray("$aBcD") << 0xABCD;
  // Hex digits give a 32-bit pattern read as two's complement, so eight F digits are -1. Decimal
  // has no such reading: 4294967296 is among the rejected texts.
  QTest::newRow("hex all ones is -1") << QByteArray("$FFFFFFFF") << -1;
  QTest::newRow("hex top bit is smallest") << QByteArray("$80000000") << INT32_MIN;
  QTest::newRow("hex largest positive") << QByteArray("0x7FFFFFFF") << INT32_MAX;
  QTest::newRow("hex leading zeros not counted") << QByteArray("$000000001") << 1;
  // The limit is eight significant digits, so the leading zero is dropped and the remaining eight
  // F digits give -1.
  QTest::newRow("hex nine digits with zero lead") << QByteArray("$0FFFFFFFF") << -1;
  QTest::newRow("hex minus one") << QByteArray("-$1") << -1;
  // A minus before hex negates modulo 2^32: 0x100000000 - 0xFFFFFFFF is 1. In the same way
  // 80000000 stays itself, the smallest amount, and 80000001 becomes 7FFFFFFF, the largest.
  QTest::newRow("hex minus all ones wraps to 1") << QByteArray("-$FFFFFFFF") << 1;
  QTest::newRow("hex minus top bit") << QByteArray("-$80000000") << INT32_MIN;
  QTest::newRow("hex minus 80000001") << QByteArray("-$80000001") << INT32_MAX;
  QTest::newRow("hex plus sign") << QByteArray("+0x10") << 16;
  QTest::newRow("hex after spaces") << QByteArray("  $10") << 16;
  QTest::newRow("hex zero") << QByteArray("0x0") << 0;
}

void AmountTest::readsAmounts() {
  QFETCH(QByteArray, text);
  QFETCH(qint32, expected);

  Amount value = kSentinel;
  QVERIFY(TryStrToAmount(View(text), value));
  QCOMPARE(value, expected);
  QCOMPARE(StrToAmount(View(text)), expected);
}

// Every accepted text once more, from a buffer of exactly its size (so a read
// past the end is a sanitizer report) and followed by bytes that would change
// the result if they were read.
void AmountTest::readsOnlyItsView() {
  QFETCH(QByteArray, text);
  QFETCH(qint32, expected);
  const auto size = static_cast<std::size_t>(text.size());

  // No terminator is added, so a reader that looks for one leaves the allocation.
  auto exact = std::make_unique<char[]>(size);
  std::memcpy(exact.get(), text.constData(), size);
  Amount value = kSentinel;
  QVERIFY(TryStrToAmount({exact.get(), size}, value));
  QCOMPARE(value, expected);

  // Each tail would show in some row: "100" followed by 9 would read as 1009, "$64" followed by F0
  // as $64F0, and an x or a space would get the text rejected.
  for (const char* garbage : {"9", "x", " ", "F0"}) {
    const QByteArray padded = text + garbage;
    // Reset for each tail, or the right value left by the previous pass would hide a read that
    // wrote nothing.
    value = kSentinel;
    QVERIFY2(TryStrToAmount({padded.constData(), size}, value), garbage);
    QCOMPARE(value, expected);
  }
}

void AmountTest::rejectsTexts_data() {
  QTest::addColumn<QByteArray>("text");

  QTest::newRow("empty") << QByteArray("");
  QTest::newRow("only spaces") << QByteArray("   ");
  QTest::newRow("trailing space") << QByteArray("100 ");
  QTest::newRow("leading tab") << QByteArray("\t100");
  // The literal is split because a hex escape takes in every hex digit after it: "\xA0100" would
  // be one escape, not a byte and three digits.
  QTest::newRow("leading no-break space latin1") << QByteArray(
      "\xA0"
      "100");
  QTest::newRow("leading no-break space utf8") << QByteArray(
      "\xC2\xA0"
      "100");
  QTest::newRow("space inside") << QByteArray("1 000");
  QTest::newRow("decimal comma") << QByteArray("1,5");
  QTest::newRow("decimal point") << QByteArray("1.5");
  QTest::newRow("exponent") << QByteArray("1e3");
  QTest::newRow("letter after digits") << QByteArray("12a");
  QTest::newRow("letters") << QByteArray("abc");
  QTest::newRow("cyrillic") << QByteArray("сто");
  QTest::newRow("fullwidth digit") << QByteArray("\xEF\xBC\x91");
  QTest::newRow("arabic-indic digit") << QByteArray("\xD9\xA1");
  // The explicit size of 3 keeps the bytes after the null; without it the array would end at "1",
  // a valid amount. The split stops "\02" from being read as one octal escape.
  QTest::newRow("nul inside") << QByteArray(
      "1\0"
      "2",
      3);
  QTest::newRow("sign alone") << QByteArray("-");
  QTest::newRow("plus alone") << QByteArray("+");
  QTest::newRow("two signs") << QByteArray("--5");
  QTest::newRow("plus minus") << QByteArray("+-5");
  QTest::newRow("space after sign") << QByteArray("- 5");
  // Spaces are skipped only before the sign, never between the sign and the digits.
  QTest::newRow("sign after spaces then space") << QByteArray(" + 5");
  QTest::newRow("sign at end") << QByteArray("5-");
  QTest::newRow("prefix alone dollar") << QByteArray("$");
  QTest::newRow("prefix alone 0x") << QByteArray("0x");
  QTest::newRow("prefix alone x") << QByteArray("x");
  QTest::newRow("sign then prefix alone") << QByteArray("-$");
  QTest::newRow("sign after prefix") << QByteArray("$-5");
  QTest::newRow("two prefixes") << QByteArray("0x$5");
  QTest::newRow("hex digit in decimal") << QByteArray("1F");
  QTest::newRow("bad hex digit") << QByteArray("$1G");
  QTest::newRow("hex then space") << QByteArray("$10 ");
  // A prefix counts only directly after the sign or the leading spaces; after a zero has come
  // first, 0x is no longer one and the x is a bad decimal digit.
  QTest::newRow("double zero x") << QByteArray("00x5");
  // The limits are not symmetric: these digits are accepted with a minus in front, as the smallest
  // amount.
  QTest::newRow("one past largest") << QByteArray("2147483648");
  QTest::newRow("one past smallest") << QByteArray("-2147483649");
  QTest::newRow("eleven digits") << QByteArray("10000000000");
  // A sum kept in 32 bits would wrap to 0 here and pass for a valid amount, so the range check has
  // to notice the overflow itself.
  QTest::newRow("wraps 2^32") << QByteArray("4294967296");
  QTest::newRow("hex nine significant digits") << QByteArray("$100000000");
  QTest::newRow("hex ten digits") << QByteArray("0xFFFFFFFFF");
}

void AmountTest::rejectsTexts() {
  QFETCH(QByteArray, text);

  Amount value = kSentinel;
  QVERIFY(!TryStrToAmount(View(text), value));
  QCOMPARE(value, kSentinel);
  QVERIFY_THROWS_EXCEPTION(EConvertError, static_cast<void>(StrToAmount(View(text))));
}

void AmountTest::failureQuotesWholeText_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("message");

  QTest::newRow("empty") << QByteArray("") << QByteArray("'' is not a valid integer value");
  QTest::newRow("letters") << QByteArray("abc") << QByteArray("'abc' is not a valid integer value");
  // The message quotes the text as given, including the blanks that reading would skip.
  QTest::newRow("blanks kept") << QByteArray(" 100 ")
                               << QByteArray("' 100 ' is not a valid integer value");
  QTest::newRow("cyrillic byte for byte")
      << QByteArray("сто") << QByteArray("'сто' is not a valid integer value");
  QTest::newRow("markup verbatim")
      << QByteArray("<b>1</b>") << QByteArray("'<b>1</b>' is not a valid integer value");
  QTest::newRow("apostrophe verbatim")
      << QByteArray("1'2") << QByteArray("'1'2' is not a valid integer value");
  // Text and message are compared as bytes; a detour through QString would replace the invalid
  // byte.
  QTest::newRow("invalid utf8 kept")
      << QByteArray("\xFF") << QByteArray("'\xFF' is not a valid integer value");
}

void AmountTest::failureQuotesWholeText() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, message);

  try {
    static_cast<void>(StrToAmount(View(text)));
    // Reached only when StrToAmount returns instead of throwing.
    QFAIL("no failure");
  } catch (const EConvertError& failure) {
    QCOMPARE(QByteArray::fromStdString(failure.Message()), message);
    // Read up to the first null byte, which is enough here because no row contains one.
    QCOMPARE(QByteArray(failure.what()), message);
    QCOMPARE(QByteArray(failure.ClassName()), QByteArray("EConvertError"));
  }
}

// The fixed seed makes a reported disagreement come up again on the next run.
void AmountTest::agreesWithReference() {
  AmountTextGenerator generator(20261222);
  int accepted = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const std::string text = generator.Next();
    const std::optional<std::int32_t> expected = reference::ReadAmount(text);
    Amount value = kSentinel;
    const bool ok = TryStrToAmount(text, value);
    // Fails on any of three differences: one reader accepts what the other rejects, both accept
    // with different values, or a rejected text has changed the output.
    if (ok != expected.has_value() || (ok && value != *expected) || (!ok && value != kSentinel)) {
      // The text is decoded as UTF-8 for display, so junk bytes such as 0xFF appear as replacement
      // characters. For a rejected text the value shown is normally the sentinel, 24231.
      QFAIL(
          qPrintable(QStringLiteral("text \"%1\": got %2 (%3), reference %4")
                         .arg(QString::fromStdString(text))
                         .arg(ok ? "accepted" : "rejected")
                         .arg(value)
                         .arg(expected ? QString::number(*expected) : QStringLiteral("rejects"))));
    }
    accepted += ok;
  }
  // Both outcomes must be well represented, or the comparison proves little.
  QVERIFY2(accepted > 200'000 && accepted < 800'000, qPrintable(QString::number(accepted)));
}

void AmountTest::writesAmounts_data() {
  // The column is 64 bits wide because DecimalText is also checked beyond the range of an amount.
  QTest::addColumn<qint64>("value");
  QTest::addColumn<QByteArray>("text");

  QTest::newRow("zero") << qint64{0} << QByteArray("0");
  QTest::newRow("one digit") << qint64{7} << QByteArray("7");
  QTest::newRow("no plus sign, no grouping") << qint64{600} << QByteArray("600");
  QTest::newRow("minus sign") << qint64{-500} << QByteArray("-500");
  QTest::newRow("32-bit largest") << qint64{INT32_MAX} << QByteArray("2147483647");
  QTest::newRow("32-bit smallest") << qint64{INT32_MIN} << QByteArray("-2147483648");
  // Cut to 32 bits this would be written as 2147483647, so the row catches a narrowing on the way.
  QTest::newRow("beyond 32 bits") << qint64{10737418239} << QByteArray("10737418239");
  QTest::newRow("64-bit largest") << qint64{INT64_MAX} << QByteArray("9223372036854775807");
  // Its magnitude does not fit in a signed 64-bit integer, so a writer that simply negates first
  // would overflow.
  QTest::newRow("64-bit smallest") << qint64{INT64_MIN} << QByteArray("-9223372036854775808");
}

void AmountTest::writesAmounts() {
  QFETCH(qint64, value);
  QFETCH(QByteArray, text);

  const DecimalText written(value);
  // Compared by the view's own length, so a surplus character fails the row.
  QCOMPARE(QByteArray(written.View().data(), static_cast<qsizetype>(written.View().size())), text);
}

void AmountTest::writesLikeToChars() {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200'000; ++i) {
    // Shifting by 0 to 63 bits spreads the values over all lengths; unshifted, nearly all would
    // have 18 or more digits. A shift of 63 leaves just 0 or 1.
    const auto value = static_cast<std::int64_t>(random() >> (random() % 64));
    const std::int64_t signedValue = (i % 2) != 0 ? -value : value;
    // The longest result, the 64-bit smallest, takes 20 characters. to_chars writes no terminator,
    // so the comparison uses `end`.
    char expected[24];
    const auto [end, error] = std::to_chars(expected, expected + sizeof expected, signedValue);
    QVERIFY(error == std::errc{});
    QCOMPARE(DecimalText(signedValue).View(), std::string_view(expected, end));
  }
}

// Runs without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(AmountTest)
#include "amount_test.moc"
