// The pure parts of the desktop layer: how the program's lines quote what
// the desktop handed it, which platforms Qt will try and how their displays
// are named, which scale factors are let through to Qt, and which of Qt's
// warnings end the program with a line of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "desktop/display.h"
#include "desktop/platformguard.h"
#include "desktop/process.h"
#include "scoped_variable.h"

namespace {

// Copies the platforms in the order PlatformsTried() gives them, so that QCOMPARE can hold them
// against a row's list; the order counts as much as the names.
QStringList Tried() {
  QStringList names;
  for (const std::string& platform : desktop::PlatformsTried()) {
    names << QString::fromStdString(platform);
  }
  return names;
}

}  // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// for each row and fetches its columns by name. A column renamed in one of the two has to be
// renamed in the other.
class DesktopPartsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void escaped_data();
  void escaped();
  void programName_data();
  void programName();
  void platformsTried_data();
  void platformsTried();
  void displayOf_data();
  void displayOf();
  void scaleFactor_data();
  void scaleFactor();
  void qtWarningThatEnds_data();
  void qtWarningThatEnds();
};

void DesktopPartsTest::escaped_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("written");
  QTest::newRow("plain text as it is")
      << QByteArray("unix:path=/run/user/1000/bus") << QByteArray("unix:path=/run/user/1000/bus");
  // Only the byte 0x1b is rewritten; the printable "[31m" that follows it stays, which shows that
  // escaping goes byte by byte and does not cut a sequence out.
  QTest::newRow("escape sequence") << QByteArray("a\x1b[31mb") << QByteArray("a\\x1b[31mb");
  // An escape is two hex digits, lower case and padded: the line break becomes "\x0a", and the "b"
  // after it is the text's own letter, not a third digit.
  QTest::newRow("line break and bell") << QByteArray("a\nb\x07") << QByteArray("a\\x0ab\\x07");
  QTest::newRow("delete") << QByteArray("a\x7f") << QByteArray("a\\x7f");
  // The input here is four printable characters after the "a", not a control byte. Its backslash
  // becomes "\x5c" and "x1b" follows as it is, so the result differs from the "\x1b" that a real
  // escape byte gives.
  QTest::newRow("backslash, so that an escape cannot be faked")
      << QByteArray("a\\x1b") << QByteArray("a\\x5cx1b");
  // The bytes of these letters are all 0x80 or above, so a rule that escaped everything outside
  // ASCII would fail this row.
  QTest::newRow("UTF-8 kept") << QByteArray("бюджет") << QByteArray("бюджет");
}

void DesktopPartsTest::escaped() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, written);
  QCOMPARE(QByteArray::fromStdString(desktop::Escaped(text.toStdString())), written);
}

void DesktopPartsTest::programName_data() {
  QTest::addColumn<QByteArray>("argv0");
  QTest::addColumn<QByteArray>("name");
  QTest::newRow("path") << QByteArray("/usr/bin/budget") << QByteArray("budget");
  // Both rules meet here: the directory part "./" goes, and the two control bytes in what is left
  // are escaped.
  QTest::newRow("control characters")
      << QByteArray("./bud\x1b]0;x\x07get") << QByteArray("bud\\x1b]0;x\\x07get");
  // Nothing follows the last slash, so cutting there would leave an empty name.
  QTest::newRow("trailing slash keeps the whole") << QByteArray("odd/") << QByteArray("odd/");
  QTest::newRow("empty: the name handed over") << QByteArray("") << QByteArray("handed");
  QTest::newRow("none: the name handed over") << QByteArray() << QByteArray("handed");
}

void DesktopPartsTest::programName() {
  QFETCH(QByteArray, argv0);
  QFETCH(QByteArray, name);
  // The two rows without a name differ only here: QByteArray("") is empty but not null and passes
  // a pointer to an empty string, while QByteArray() is null and passes nullptr. constData() never
  // returns nullptr, hence the test on isNull().
  desktop::NoteProgramName(argv0.isNull() ? nullptr : argv0.constData(), "handed");
  QCOMPARE(QByteArray(desktop::ProgramName()), name);
}

void DesktopPartsTest::platformsTried_data() {
  QTest::addColumn<QByteArray>("asked");    // QT_QPA_PLATFORM
  QTest::addColumn<QByteArray>("session");  // XDG_SESSION_TYPE
  QTest::addColumn<QStringList>("tried");
  QTest::newRow("unasked, X session") << QByteArray() << QByteArray("x11") << QStringList{"xcb"};
  QTest::newRow("unasked, Wayland session")
      << QByteArray() << QByteArray("wayland") << QStringList{"wayland", "xcb"};
  // The semicolon parts the entries, what follows a colon is dropped, and so is the blank before
  // "xcb": "wayland:foo=1; xcb" leaves "wayland" and "xcb".
  QTest::newRow("a list, options left out")
      << QByteArray("wayland:foo=1; xcb") << QByteArray() << QStringList{"wayland", "xcb"};
  // A platform asked for by name stands alone; no xcb is added behind it as it is for a Wayland
  // session.
  QTest::newRow("another platform")
      << QByteArray("linuxfb:fb=/dev/fb1") << QByteArray() << QStringList{"linuxfb"};
}

void DesktopPartsTest::platformsTried() {
  QFETCH(QByteArray, asked);
  QFETCH(QByteArray, session);
  QFETCH(QStringList, tried);
  // Both guards are named objects, so they live until the function returns and still hold when
  // Tried() is called below; an unnamed temporary would be gone by the next statement.
  const ScopedVariable platform("QT_QPA_PLATFORM", asked);
  const ScopedVariable type("XDG_SESSION_TYPE", session);
  QCOMPARE(Tried(), tried);
}

void DesktopPartsTest::displayOf_data() {
  QTest::addColumn<QByteArray>("platform");
  QTest::addColumn<QByteArray>("x");
  QTest::addColumn<QByteArray>("wayland");
  QTest::addColumn<QByteArray>("said");
  QTest::newRow("X") << QByteArray("xcb") << QByteArray(":1") << QByteArray()
                     << QByteArray("the X display \":1\" (DISPLAY)");
  QTest::newRow("X, name escaped") << QByteArray("xcb") << QByteArray(":1\x1b") << QByteArray()
                                   << QByteArray("the X display \":1\\x1b\" (DISPLAY)");
  QTest::newRow("Wayland, named") << QByteArray("wayland") << QByteArray() << QByteArray("w-1")
                                  << QByteArray("the Wayland display \"w-1\" (WAYLAND_DISPLAY)");
  // With no name in WAYLAND_DISPLAY the line gives "wayland-0" and leaves out the variable in
  // brackets, since the name did not come from it.
  QTest::newRow("Wayland, unnamed") << QByteArray("wayland") << QByteArray() << QByteArray()
                                    << QByteArray("the Wayland display \"wayland-0\"");
  QTest::newRow("another") << QByteArray("linuxfb") << QByteArray() << QByteArray()
                           << QByteArray("the platform \"linuxfb\" (QT_QPA_PLATFORM)");
}

void DesktopPartsTest::displayOf() {
  QFETCH(QByteArray, platform);
  QFETCH(QByteArray, x);
  QFETCH(QByteArray, wayland);
  QFETCH(QByteArray, said);
  // An empty column is handed on as a null array, so a row may write either form for a display
  // that has no name.
  const ScopedVariable display("DISPLAY", x.isEmpty() ? QByteArray() : x);
  const ScopedVariable waylandDisplay("WAYLAND_DISPLAY",
                                      wayland.isEmpty() ? QByteArray() : wayland);
  QCOMPARE(QByteArray::fromStdString(desktop::DisplayOf(platform.toStdString())), said);
}

void DesktopPartsTest::scaleFactor_data() {
  QTest::addColumn<QByteArray>("given");
  QTest::addColumn<bool>("kept");
  QTest::newRow("2") << QByteArray("2") << true;
  QTest::newRow("1.5") << QByteArray("1.5") << true;
  QTest::newRow("-1") << QByteArray("-1") << false;
  QTest::newRow("0") << QByteArray("0") << false;
  QTest::newRow("not a number") << QByteArray("abc") << false;
  // The whole text has to be a number: a parse that stopped after the "2" and ignored the rest
  // would let this through.
  QTest::newRow("a number and more") << QByteArray("2x") << false;
  // C's strtod reads "inf" and "nan" as numbers, so a parse that succeeds is not enough to keep
  // the value.
  QTest::newRow("infinite") << QByteArray("inf") << false;
  QTest::newRow("nan") << QByteArray("nan") << false;
}

void DesktopPartsTest::scaleFactor() {
  QFETCH(QByteArray, given);
  QFETCH(bool, kept);
  const ScopedVariable factor("QT_SCALE_FACTOR", given);
  desktop::IgnoreInvalidScaleFactor();
  // The value is read back from the environment, where Qt would look for it: a good factor must be
  // there unchanged, a bad one must have left nothing.
  QCOMPARE(qgetenv("QT_SCALE_FACTOR"), kept ? given : QByteArray());
}

namespace {

// What InChild() learns of its child. The default code, -1, also stands when no pipe could be
// made, and matches neither 0 nor 1, the two codes the test expects.
struct ChildEnd {
  int code = -1;  // the exit code, or -1 for an end by a signal
  QByteArray said;
};

// Runs `work` in a child whose standard error is read back.
ChildEnd InChild(const std::function<void()>& work) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  // The child works on a copy of the process, so the limits, the environment and the message
  // handling it changes do not reach the tests that follow.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe[1], STDERR_FILENO);
    ::close(pipe[0]);
    // The work may end the process itself, with its own exit code. If it returns, _exit(0)
    // follows, which skips the exit handlers and the buffered output the child inherited from the
    // test.
    work();
    ::_exit(0);
  }
  ::close(pipe[1]);
  ChildEnd end;
  char bytes[512];
  // read() returns 0 only once every writing end is closed, which is why the parent closes its own
  // before the loop. Reading comes before waitpid(), as a child that filled the pipe would
  // otherwise wait for a reader that waits for it.
  for (ssize_t got; (got = ::read(pipe[0], bytes, sizeof bytes)) > 0;) end.said.append(bytes, got);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  return end;
}

// Set, and beyond what any process can map: the sanitizers' reservations
// fit under it.
constexpr rlim_t kAddressSpace = rlim_t{1} << 60;

}  // namespace

void DesktopPartsTest::qtWarningThatEnds_data() {
  QTest::addColumn<bool>("windowUp");
  QTest::addColumn<QString>("warning");
  QTest::addColumn<QByteArray>("said");
  // In the words of the caller's language, as Qt quotes them (in the
  // locale's encoding): a French ENOMEM is not Latin-1 text.
  const QString again = QString::fromLocal8Bit(std::strerror(EAGAIN));
  // Each text is copied into a QString at once, because strerror() may use the same buffer again
  // on its next call.
  const QString noMemory = QString::fromLocal8Bit(std::strerror(ENOMEM));
  const QByteArray shown = "budget: the window cannot be shown: ";
  QTest::newRow("X server gone")
      << true << QStringLiteral("The X11 connection broke (error 1). Did the X11 server die?")
      << QByteArray(
             "budget: the window is gone: the connection to the X display \":7\" "
             "(DISPLAY) broke (error 1).\n");
  // The same line as in the row above although the window is not up yet; only the error number,
  // taken from the warning, differs.
  QTest::newRow("X server gone while the window comes")
      << false << QStringLiteral("The X11 connection broke (error 2). Did the X11 server die?")
      << QByteArray(
             "budget: the window is gone: the connection to the X display \":7\" "
             "(DISPLAY) broke (error 2).\n");
  QTest::newRow("no thread: the process limit")
      << false << QStringLiteral("QThread::start: Thread creation error: ") + again
      << shown + "Qt cannot start a thread (" + again.toUtf8() +
             "; the limit on processes, ulimit -u, is 5).\n";
  // The figure is kAddressSpace in KiB: 2^60 bytes divided by 1024 is 2^50, or 1125899906842624.
  QTest::newRow("no thread: the address space")
      << false << QStringLiteral("QThread::start: Thread creation error: ") + noMemory
      << shown + "Qt cannot start a thread (" + noMemory.toUtf8() +
             "; the limit on the address space, ulimit -v, is 1125899906842624 KiB).\n";
  const QString image =
      QStringLiteral("failed to mmap segment from X server (12: %1) for size 1656288")
          .arg(noMemory);
  QTest::newRow("no room for the image as the window comes")
      << false << image
      << shown + image.toUtf8() +
             "; the limit on the address space, ulimit -v, is 1125899906842624 KiB.\n";
  // The same warning as in the row before, but with the window up the line says "drawn" where it
  // said "shown".
  QTest::newRow("no room for the image once it is up")
      << true << image
      << "budget: the window cannot be drawn: " + image.toUtf8() +
             "; the limit on the address space, ulimit -v, is 1125899906842624 KiB.\n";
  // Handed to Qt's own handler (here the test's), and the program goes on.
  QTest::newRow("any other warning")
      << true << QStringLiteral("QPainter::begin: not active") << QByteArray();
}

void DesktopPartsTest::qtWarningThatEnds() {
  QFETCH(bool, windowUp);
  QFETCH(QString, warning);
  QFETCH(QByteArray, said);
  // Set before the fork, so the child inherits it; the rows on a lost connection expect ":7" in
  // their line.
  const ScopedVariable display("DISPLAY", ":7");
  const ChildEnd end = InChild([&] {
    desktop::NoteProgramName("budget", "budget");
    // Soft and hard limit are both lowered, and an ordinary process cannot raise a hard limit
    // again, so this has to happen in the child.
    const rlimit processes = {5, 5};
    const rlimit addressSpace = {kAddressSpace, kAddressSpace};
    ::setrlimit(RLIMIT_NPROC, &processes);
    ::setrlimit(RLIMIT_AS, &addressSpace);
    qputenv("QT_MESSAGE_PATTERN", "%{message}");
    desktop::GuardPlatformStart();
    // Windows are not needed to test either state: the guard is started in each row, and ended
    // again in those that play a window already up.
    if (windowUp) desktop::EndPlatformStartGuard();
    // Without noquote() QDebug would put the text in quotation marks, and it would no longer begin
    // with Qt's own words.
    qWarning().noquote() << warning;
  });
  QCOMPARE(end.said, said);
  // A row with a line of the program's own expects exit code 1. The row with none expects 0, which
  // the child reaches only if the warning came back and the work ran to its end.
  QCOMPARE(end.code, said.startsWith("budget: ") ? 1 : 0);
}

// Creates only a QCoreApplication, so these tests run without a display and can set DISPLAY as
// they like.
QTEST_GUILESS_MAIN(DesktopPartsTest)
#include "desktop_parts_test.moc"
