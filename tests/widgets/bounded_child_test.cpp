// Proofs side by side in bounded children: each child's bound runs from its
// own start, a child that answered within its bound is heard however long
// the parent waited on another or was busy, one that answered too late is
// not, a further step has a bound of its own, and no child is left behind.
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <cerrno>
#include <memory>

#include "desktop/boundedchild.h"

namespace {

// A child that answers after `answerMs`.
std::function<void(int)> AnswerAfter(int answerMs) {
  return [answerMs](int report) {
    ::usleep(static_cast<useconds_t>(answerMs) * 1000);
    desktop::Report(report, "answer");
  };
}

}  // namespace

class BoundedChildTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sideBySide_data();
  void sideBySide();
  void parentBusy_data();
  void parentBusy();
  void furtherStep_data();
  void furtherStep();
  void furtherStepWhileParentBusy();
  void noChildLeft();
};

void BoundedChildTest::sideBySide_data() {
  // Child A starts first; B starts `gapMs` later; the parent waits for B,
  // then reads A.
  QTest::addColumn<int>("aBoundMs");
  QTest::addColumn<int>("aAnswerMs");
  QTest::addColumn<int>("gapMs");
  QTest::addColumn<int>("bBoundMs");
  QTest::addColumn<int>("bAnswerMs");
  QTest::addColumn<bool>("aHeard");
  QTest::addColumn<bool>("bHeard");

  QTest::newRow("A answered in time, read after a longer wait on B")
      << 400 << 50 << 0 << 3000 << 1200 << true << true;
  QTest::newRow("A answered after its bound, while the parent waited on B")
      << 400 << 800 << 0 << 3000 << 1200 << false << true;
  QTest::newRow("B's bound runs from its own start")
      << 3000 << 100 << 600 << 500 << 300 << true << true;
  QTest::newRow("B answered after its own bound")
      << 3000 << 100 << 300 << 400 << 900 << true << false;
}

void BoundedChildTest::sideBySide() {
  QFETCH(int, aBoundMs);
  QFETCH(int, aAnswerMs);
  QFETCH(int, gapMs);
  QFETCH(int, bBoundMs);
  QFETCH(int, bAnswerMs);
  QFETCH(bool, aHeard);
  QFETCH(bool, bHeard);
  QElapsedTimer clock;
  clock.start();
  desktop::BoundedChild a(aBoundMs, AnswerAfter(aAnswerMs));
  QThread::msleep(static_cast<unsigned long>(gapMs));
  desktop::BoundedChild b(bBoundMs, AnswerAfter(bAnswerMs));
  const desktop::ChildReport fromB = b.Wait();
  const desktop::ChildReport fromA = a.Wait();
  QCOMPARE(fromA.Has("answer"), aHeard);
  QCOMPARE(fromA.ended, aHeard);
  QCOMPARE(fromB.Has("answer"), bHeard);
  QCOMPARE(fromB.ended, bHeard);
  // Nobody waited on more than the longest bound.
  QVERIFY(clock.elapsed() < std::max(aBoundMs, gapMs + bBoundMs) + 500);
}

void BoundedChildTest::parentBusy_data() {
  // The parent does other work for 800 ms past a bound of 300 ms before it
  // waits: what the child said in time is in the pipe, what it said later
  // must not count.
  QTest::addColumn<int>("answerMs");
  QTest::addColumn<bool>("heard");

  QTest::newRow("answered within the bound") << 100 << true;
  QTest::newRow("answered past the bound, before the parent looked") << 500 << false;
}

void BoundedChildTest::parentBusy() {
  QFETCH(int, answerMs);
  QFETCH(bool, heard);
  desktop::BoundedChild child(300, AnswerAfter(answerMs));
  QThread::msleep(800);
  const desktop::ChildReport report = child.Wait();
  QCOMPARE(report.Has("answer"), heard);
  QCOMPARE(report.ended, heard);
}

void BoundedChildTest::furtherStep_data() {
  QTest::addColumn<int>("secondMs");  // how long the second step takes
  QTest::addColumn<QStringList>("heard");
  QTest::addColumn<bool>("ended");

  // Both steps together take longer than one bound of 500 ms.
  QTest::newRow("second step within its own bound") << 350 << QStringList{"one", "two"} << true;
  QTest::newRow("second step past its own bound") << 800 << QStringList{"one"} << false;
}

void BoundedChildTest::furtherStep() {
  QFETCH(int, secondMs);
  QFETCH(QStringList, heard);
  QFETCH(bool, ended);
  const desktop::ChildReport report = desktop::RunBounded(500, [secondMs](int out) {
    ::usleep(350 * 1000);
    desktop::Report(out, "one");
    desktop::NextBound(out);
    ::usleep(static_cast<useconds_t>(secondMs) * 1000);
    desktop::Report(out, "two");
  });
  QStringList keys;
  for (const auto& [key, value] : report.lines) keys << QString::fromStdString(key);
  QCOMPARE(keys, heard);
  QCOMPARE(report.ended, ended);
}

void BoundedChildTest::furtherStepWhileParentBusy() {
  // The second step starts within the first bound and ends within its own,
  // both while the parent is busy past the first.
  desktop::BoundedChild child(500, [](int out) {
    ::usleep(400 * 1000);
    desktop::Report(out, "one");
    desktop::NextBound(out);
    ::usleep(400 * 1000);
    desktop::Report(out, "two");
  });
  QThread::msleep(600);
  const desktop::ChildReport report = child.Wait();
  QVERIFY(report.Has("one"));
  QVERIFY(report.Has("two"));
  QVERIFY(report.ended);
}

void BoundedChildTest::noChildLeft() {
  // One that ends, one given up at its bound, and one whose start had no
  // waiting for at all.
  desktop::RunBounded(1000, AnswerAfter(0));
  desktop::RunBounded(100, AnswerAfter(5000));
  auto never = std::make_unique<desktop::BoundedChild>(1000, AnswerAfter(5000));
  never.reset();
  desktop::ReapBoundedChildren();
  QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
  QCOMPARE(errno, ECHILD);
}

QTEST_GUILESS_MAIN(BoundedChildTest)
#include "bounded_child_test.moc"
