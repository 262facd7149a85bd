// Whatever a person types, pastes or repeats: the longest amount a field
// holds, texts from outside the amount grammar, and many rounds of every
// command, after which nothing is lost and the heap has not grown.
#include <malloc.h>

#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include "box_watcher.h"
#include "form_controls.h"
#include "toolkit/tapplication.h"
#include "toolkit/text/pixelsperinch.h"
#include "ui/unit1.h"
#include "verdicts.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BUDGET_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BUDGET_UNDER_ASAN 1
#endif

namespace {

const QString kSurplus = QString::fromUtf8(kSurplusVerdict);

QString Quoted(const QString& text) {
  return QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value.");
}

}  // namespace

class RobustnessTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void longestAmountIsQuotedWhole();
  void textsOutsideTheGrammar_data();
  void textsOutsideTheGrammar();
  void unusualTextsReadByTheRules_data();
  void unusualTextsReadByTheRules();
  void lineBreakSetFromOutside();
  void manyRoundsKeepHeapAndFields();

 private:
  QStringList Texts() const;
  std::unique_ptr<TApplication> application_;
};

void RobustnessTest::initTestCase() {
  toolkit::OverrideScreenPixelsPerInch(96);
  application_ = std::make_unique<TApplication>(0, nullptr);
  application_->CreateForm(Form1);
  Form1->show();
  Form1->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Form1));
}

void RobustnessTest::init() {
  for (TEdit* edit : Form1->findChildren<TEdit*>()) edit->setText(QString());
}

QStringList RobustnessTest::Texts() const {
  return {EditOf(Form1, 1)->text(), EditOf(Form1, 2)->text(), EditOf(Form1, 3)->text(),
          EditOf(Form1, 4)->text(), EditOf(Form1, 5)->text(), EditOf(Form1, 6)->text(),
          EditOf(Form1, 7)->text()};
}

void RobustnessTest::longestAmountIsQuotedWhole() {
  const QString longest(EditOf(Form1, 2)->maxLength(), QLatin1Char('9'));
  QCOMPARE(longest.size(), 32767);
  EditOf(Form1, 1)->setText(QStringLiteral("1000"));
  EditOf(Form1, 2)->setText(longest);
  const QStringList before = Texts();

  QSize boxSize;
  QString shownText;
  const SeenBox box =
      RunExpectingBox([] { ButtonOf(Form1, 1)->click(); }, CloseBoxBy::PressEnter,
                      [&](QMessageBox* shown) {
                        boxSize = shown->size();
                        if (const auto* pane = shown->findChild<QScrollArea*>())
                          if (const auto* text = qobject_cast<QLabel*>(pane->widget()))
                            shownText = text->text();
                      });
  QVERIFY(box.shown);
  QCOMPARE(box.text, Quoted(longest));
  // All of it is there to scroll through, in a box that fits the screen.
  QCOMPARE(shownText, Quoted(longest));
  const QSize screen = Form1->screen()->availableGeometry().size();
  QVERIFY2(boxSize.width() <= screen.width() && boxSize.height() <= screen.height(),
           qPrintable(QStringLiteral("%1x%2").arg(boxSize.width()).arg(boxSize.height())));
  QCOMPARE(Texts(), before);
}

void RobustnessTest::textsOutsideTheGrammar_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("quoted");

  QTest::newRow("markup") << "<i>7</i>"
                          << "<i>7</i>";
  QTest::newRow("lone high surrogate shown as replacement")
      << QString(QChar(0xD800)) + QStringLiteral("1") << QStringLiteral("\uFFFD1");
  QTest::newRow("lone low surrogate at end shown as replacement")
      << QStringLiteral("1") + QString(QChar(0xDC00)) << QStringLiteral("1\uFFFD");
  QTest::newRow("no-break space before digits")
      << QStringLiteral("\u00A0100") << QStringLiteral("\u00A0100");
  QTest::newRow("cyrillic") << "сто"
                            << "сто";
  QTest::newRow("fullwidth digits")
      << QStringLiteral("\uFF11\uFF12") << QStringLiteral("\uFF11\uFF12");
  QTest::newRow("arabic-indic digits")
      << QStringLiteral("\u0661\u0662") << QStringLiteral("\u0661\u0662");
  QTest::newRow("emoji") << QStringLiteral("\U0001F4B0") << QStringLiteral("\U0001F4B0");
  QTest::newRow("tab") << "\t5"
                       << "\t5";
}

void RobustnessTest::textsOutsideTheGrammar() {
  QFETCH(QString, text);
  QFETCH(QString, quoted);

  EditOf(Form1, 1)->setText(text);
  for (TEdit* edit : {EditOf(Form1, 2), EditOf(Form1, 3), EditOf(Form1, 4), EditOf(Form1, 5)}) {
    edit->setText(QStringLiteral("0"));
  }
  const QStringList before = Texts();
  const SeenBox box = RunExpectingBox([] { ButtonOf(Form1, 1)->click(); });
  QVERIFY(box.shown);
  QCOMPARE(box.text, Quoted(quoted));
  QCOMPARE(Texts(), before);
}

void RobustnessTest::unusualTextsReadByTheRules_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("remainder");

  QTest::newRow("blanks then amount") << "   900"
                                      << "900";
  QTest::newRow("many leading zeros") << "00000000000000000000900"
                                      << "900";
  QTest::newRow("hex with sign and blanks") << "  -$384"
                                            << "-900";
}

void RobustnessTest::unusualTextsReadByTheRules() {
  QFETCH(QString, text);
  QFETCH(QString, remainder);

  EditOf(Form1, 1)->setText(text);
  for (TEdit* edit : {EditOf(Form1, 2), EditOf(Form1, 3), EditOf(Form1, 4), EditOf(Form1, 5)}) {
    edit->setText(QStringLiteral("0"));
  }
  const SeenBox box = RunExpectingBox([] { ButtonOf(Form1, 1)->click(); });
  QVERIFY(!box.shown);
  QCOMPARE(EditOf(Form1, 6)->text(), remainder);
}

void RobustnessTest::lineBreakSetFromOutside() {
  // A paste keeps the first line only (toolkit_edit_test), but a screen
  // reader sets a field's text whole: the calculation quotes exactly what
  // the field holds, the line break included.
  EditOf(Form1, 1)->setText(QStringLiteral("12\n34"));
  for (TEdit* edit : {EditOf(Form1, 2), EditOf(Form1, 3), EditOf(Form1, 4), EditOf(Form1, 5)}) {
    edit->setText(QStringLiteral("0"));
  }
  const SeenBox box = RunExpectingBox([] { ButtonOf(Form1, 1)->click(); });
  QVERIFY(box.shown);
  QCOMPARE(box.text, Quoted(QStringLiteral("12\n34")));
}

void RobustnessTest::manyRoundsKeepHeapAndFields() {
#ifdef BUDGET_UNDER_ASAN
  // The sanitizer's allocator keeps its own books; LeakSanitizer checks this build.
  const int rounds = 2'000;
#else
  const int rounds = 100'000;
#endif
  int closed = 0;
  const BoxWatcher closer([&closed](QMessageBox* box) {
    ++closed;
    box->done(QMessageBox::Ok);
  });
  // The offscreen platform warns about every box it shows.
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
          std::fputs(qPrintable(message + '\n'), stderr);
      });
  const QStringList amounts = {"1000", "100", "100", "100", "100"};
  const auto round = [&] {
    for (int i = 0; i < 5; ++i)
      Form1->findChild<TEdit*>(QStringLiteral("Edit%1").arg(i + 1))->setText(amounts[i]);
    ButtonOf(Form1, 1)->click();
    EditOf(Form1, 3)->setText(QStringLiteral("abc"));
    ButtonOf(Form1, 1)->click();
    ButtonOf(Form1, 3)->click();
  };
  // The window is not repainted during the rounds: it was only because each
  // box's own loop ran, and painting seven fields was half of what a round
  // cost. What the rounds measure, every command and every box (laid out,
  // shown, painted, closed), is all still done.
  Form1->setUpdatesEnabled(false);
  for (int i = 0; i < 500; ++i) round();  // caches and pools settle first
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < rounds; ++i) round();
  const std::size_t after = mallinfo2().uordblks;
  Form1->setUpdatesEnabled(true);

  qInstallMessageHandler(previous);
  QCOMPARE(closed, rounds + 500);
  QCOMPARE(Texts(), QStringList(7));
#ifndef BUDGET_UNDER_ASAN
  const auto grown = static_cast<long long>(after) - static_cast<long long>(before);
  // Less than a byte a round: a leak in any command would show here.
  QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("heap grew by %1 bytes").arg(grown)));
#else
  Q_UNUSED(before);
  Q_UNUSED(after);
#endif
}

QTEST_MAIN(RobustnessTest)
#include "robustness_test.moc"
