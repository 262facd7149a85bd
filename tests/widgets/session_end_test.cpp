// The end of the desktop session (SIGTERM, SIGHUP) in every state of a
// process: before any event loop, with a loop that reads the request, with
// the GUI thread blocked, and a second request. Each row runs this program
// again as a child in that state and signals it.
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "desktop/ending.h"

namespace {

constexpr std::string_view kChildFlag = "--child=";

void SayReady() {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
}

[[noreturn]] void Block() {
  for (;;) ::pause();
}

// Keeps the program's late-end watchdog from firing, so that the request
// itself has to end the child.
void HoldWatchdog() {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarm, nullptr);
}

int RunChild(std::string_view state, int argc, char** argv) {
  if (state == "before-loop") {
    HoldWatchdog();
    desktop::CatchSessionEnd();
    SayReady();
    Block();
  }
  QCoreApplication application(argc, argv);
  desktop::CatchSessionEnd();
  desktop::SessionEndWatcher watcher([] {
    std::fputs("ended\n", stdout);
    std::fflush(stdout);
    QCoreApplication::exit(0);
  });
  if (state == "blocked-without-watchdog") HoldWatchdog();
  // Queued after the watcher's own start, so the loop counts as running.
  QTimer::singleShot(0, &application, [state] {
    SayReady();
    if (state != "running-loop") Block();
  });
  return desktop::EndOfRun(QCoreApplication::exec() == 0 ? 0 : 3);
}

}  // namespace

class SessionEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void endsCleanly_data();
  void endsCleanly();
};

void SessionEndTest::endsCleanly_data() {
  QTest::addColumn<QString>("state");
  QTest::addColumn<QList<int>>("signals");
  QTest::addColumn<bool>("throughLoop");
  QTest::addColumn<int>("endSignal");  // 0: exit code 0; else ended by that signal

  QTest::newRow("before the loop, SIGTERM") << "before-loop" << QList<int>{SIGTERM} << false << 0;
  QTest::newRow("before the loop, SIGHUP") << "before-loop" << QList<int>{SIGHUP} << false << 0;
  QTest::newRow("loop running reads it") << "running-loop" << QList<int>{SIGTERM} << true << 0;
  QTest::newRow("loop blocked") << "blocked" << QList<int>{SIGHUP} << false << 0;
  QTest::newRow("loop blocked, second request")
      << "blocked-without-watchdog" << QList<int>{SIGTERM, SIGTERM} << false << 0;
  // Ctrl+C ends as a shell expects of a program: by SIGINT, once tidied.
  QTest::newRow("before the loop, SIGINT")
      << "before-loop" << QList<int>{SIGINT} << false << int{SIGINT};
  QTest::newRow("loop running reads SIGINT")
      << "running-loop" << QList<int>{SIGINT} << true << int{SIGINT};
  QTest::newRow("loop blocked, SIGINT") << "blocked" << QList<int>{SIGINT} << false << int{SIGINT};
}

void SessionEndTest::endsCleanly() {
  QFETCH(QString, state);
  QFETCH(QList<int>, signals);
  QFETCH(bool, throughLoop);
  QFETCH(int, endSignal);
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(),
              {QString::fromLatin1(kChildFlag.data(), kChildFlag.size()) + state});
  QVERIFY(child.waitForStarted());
  while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(10000));
  QCOMPARE(child.readLine(), QByteArray("ready\n"));
  for (const int signal : signals) {
    ::kill(static_cast<pid_t>(child.processId()), signal);
    QTest::qWait(200);
  }
  // A child that ignored the request sleeps on for ever; the test gives it
  // far longer than the program's own grace time before calling it stuck.
  const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(10000);
  if (!ended) child.kill();
  QVERIFY(ended);
  QCOMPARE(child.exitStatus(), endSignal == 0 ? QProcess::NormalExit : QProcess::CrashExit);
  // For a process a signal ended, Qt gives the signal as its exit code.
  QCOMPARE(child.exitCode(), endSignal);
  QCOMPARE(child.readAll().contains("ended"), throughLoop);
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).substr(0, kChildFlag.size()) == kChildFlag) {
    return RunChild(std::string_view(argv[1]).substr(kChildFlag.size()), argc, argv);
  }
  QCoreApplication application(argc, argv);
  SessionEndTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "session_end_test.moc"
