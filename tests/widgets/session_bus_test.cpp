// The proof a message bus gives before Qt may use it, against buses that
// fail each step of it (no listener, a full queue, a silent one, one that
// answers Hello and stalls, a command that never speaks) and a real one,
// over the address kinds a desktop may name; then what the program's
// environment says afterwards.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "desktop/buses.h"
#include "scoped_variable.h"

namespace {

enum class Fake { Silent, FullQueue, HelloThenStall };

// A unix socket at `path` that fails the proof in the way asked for.
class FakeBus {
 public:
  FakeBus(const QByteArray& path, Fake kind) {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(socket_, kind == Fake::FullQueue ? 0 : 4) == 0;
    if (!bound_) return;
    if (kind == Fake::FullQueue) {
      // A daemon that takes no connections any more leaves its queue full:
      // a client's connect then waits (or fails with EAGAIN when it would
      // not wait).
      for (int i = 0; i < 4; ++i) {
        const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
          ::close(filler);
          break;
        }
        fillers_.push_back(filler);
      }
    } else if (kind == Fake::HelloThenStall) {
      server_ = std::thread([this] { AnswerHelloOnly(); });
    }
  }
  ~FakeBus() {
    ::shutdown(socket_, SHUT_RDWR);
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    for (const int filler : fillers_) ::close(filler);
    if (client_ >= 0) ::close(client_);
    ::close(socket_);
  }
  bool Bound() const { return bound_; }

 private:
  // Authenticates any client, answers its Hello, and then says nothing more.
  void AnswerHelloOnly() {
    client_ = ::accept(socket_, nullptr, nullptr);
    if (client_ < 0) return;
    QByteArray heard;
    char bytes[512];
    while (!heard.contains("BEGIN\r\n")) {
      const ssize_t got = ::read(client_, bytes, sizeof bytes);
      if (got <= 0) return;
      heard.append(bytes, got);
      if (heard.contains("AUTH ") && !heard.contains("OK-sent")) {
        Send("OK 0123456789abcdef0123456789abcdef\r\n");
        heard += "OK-sent";
      }
      if (heard.contains("NEGOTIATE_UNIX_FD\r\n") && !heard.contains("AGREE-sent")) {
        Send("AGREE_UNIX_FD\r\n");
        heard += "AGREE-sent";
      }
    }
    // The reply to the client's first message (serial 1, Hello): its name.
    static const unsigned char kHelloReply[] = {
        'l', 2, 0,   1,  9,   0,   0,   0,   1,
        0,   0, 0,   15, 0,   0,   0,             // method return, body 9, serial 1
        5,   1, 'u', 0,  1,   0,   0,   0,        // reply serial 1
        8,   1, 'g', 0,  1,   's', 0,   0,        // signature "s", padding
        4,   0, 0,   0,  ':', '1', '.', '1', 0};  // ":1.1"
    [[maybe_unused]] const ssize_t sent = ::write(client_, kHelloReply, sizeof kHelloReply);
    while (::read(client_, bytes, sizeof bytes) > 0) {
    }
  }
  void Send(const char* text) {
    [[maybe_unused]] const ssize_t sent = ::write(client_, text, std::strlen(text));
  }

  int socket_ = -1;
  int client_ = -1;
  bool bound_ = false;
  std::thread server_;
  std::vector<int> fillers_;
};

// A real bus daemon of the test's own. Unless told where to listen, it
// listens in a folder of its own: the session configuration's default puts
// its socket straight into /tmp, and a daemon that is killed leaves it there.
class RealBus {
 public:
  explicit RealBus(const QString& listen = {}) {
    const QString address =
        !listen.isEmpty() ? listen
                          : QStringLiteral("unix:path=") + folder_.filePath(QStringLiteral("bus"));
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1"), QStringLiteral("--address=") + address});
    if (daemon_.waitForStarted() && daemon_.waitForReadyRead(10000)) {
      address_ = daemon_.readLine().trimmed();
    }
  }
  ~RealBus() {
    daemon_.kill();
    daemon_.waitForFinished();
  }
  QByteArray Address() const { return address_; }

 private:
  QTemporaryDir folder_;
  QProcess daemon_;
  QByteArray address_;
};

// What the C library calls an error, in the words of the caller's language
// (LANGUAGE, LC_MESSAGES), as libdbus quotes it.
QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool ProcessRuns(const QByteArray& pidText) {
  bool ok = false;
  const int pid = pidText.trimmed().toInt(&ok);
  if (!ok) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  // Gone, or a zombie nothing has reaped yet: either way it runs no more.
  return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
}

}  // namespace

class SessionBusTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void proof_data();
  void proof();
  void commandThatNeverSpeaksLeavesNothing();
  void environmentAfterwards_data();
  void environmentAfterwards();
};

constexpr int kBound = 500;
// A proof that must get through the handshake and Hello has the program's
// own bound: on a loaded machine, or under the sanitizers, they can take
// longer than half a second. Only a proof that waits on silence alone has
// the short one, to keep the test quick.
constexpr int kHandshakeBound = 2000;

void SessionBusTest::proof_data() {
  QTest::addColumn<QByteArray>("address");  // %s a silent bus, %q one with a full queue,
                                            // %h one that stalls after Hello, %r a real
                                            // bus, %a one at an abstract name, %n a
                                            // path where nothing listens
  QTest::addColumn<bool>("proven");
  QTest::addColumn<QString>("why");  // a part of the reason given

  QTest::newRow("real bus") << QByteArray("%r") << true << QString();
  QTest::newRow("real bus at an abstract name") << QByteArray("%a") << true << QString();
  QTest::newRow("real bus after one where nothing listens")
      << QByteArray("unix:path=%n;%r") << true << QString();
  QTest::newRow("nothing listens: the library's own words")
      << QByteArray("unix:path=%n") << false << ErrorText(ENOENT);
  QTest::newRow("takes the connection, never answers")
      << QByteArray("unix:path=%s") << false
      << QStringLiteral("did not answer the handshake and Hello within 500 ms");
  QTest::newRow("a full queue (EAGAIN)")
      << QByteArray("unix:path=%q") << false << QStringLiteral("within 500 ms");
  QTest::newRow("answers Hello, then nothing")
      << QByteArray("unix:path=%h") << false
      << QStringLiteral("answered Hello but no call after it within 2 s");
  QTest::newRow("unixexec: a command that never speaks")
      << QByteArray("unixexec:path=/bin/sleep,argv1=60") << false
      << QStringLiteral("did not answer the handshake and Hello");
  QTest::newRow("tcp: nothing listens")
      << QByteArray("tcp:host=127.0.0.1,port=1") << false << ErrorText(ECONNREFUSED);
  QTest::newRow("tmpdir: not an address to connect to")
      << QByteArray("unix:tmpdir=/tmp") << false << QString();
  QTest::newRow("disabled") << QByteArray("disabled:") << false << QString();
}

void SessionBusTest::proof() {
  QFETCH(QByteArray, address);
  QFETCH(bool, proven);
  QFETCH(QString, why);
  const QTemporaryDir folder;
  const QByteArray root = QFile::encodeName(folder.path());
  const FakeBus silent(root + "/silent", Fake::Silent);
  const FakeBus full(root + "/full", Fake::FullQueue);
  const FakeBus hello(root + "/hello", Fake::HelloThenStall);
  QVERIFY(silent.Bound() && full.Bound() && hello.Bound());
  std::unique_ptr<RealBus> real;
  if (address.contains("%r")) {
    real = std::make_unique<RealBus>();
    QVERIFY(!real->Address().isEmpty());
    address.replace("%r", real->Address());
  } else if (address.contains("%a")) {
    // Abstract names are the machine's: one of this run's own.
    const QString name =
        QStringLiteral("unix:abstract=budget-test-bus-%1").arg(QCoreApplication::applicationPid());
    real = std::make_unique<RealBus>(name);
    QVERIFY(real->Address().startsWith("unix:abstract="));
    address.replace("%a", real->Address());
  }
  const int bound = proven || address.contains("%h") ? kHandshakeBound : kBound;
  address.replace("%s", root + "/silent")
      .replace("%q", root + "/full")
      .replace("%h", root + "/hello")
      .replace("%n", root + "/none");
  QElapsedTimer clock;
  clock.start();
  const desktop::BusProof proof = desktop::ProveBus(address.toStdString(), bound);
  QVERIFY2(clock.elapsed() < 5 * bound, "the proof outlasted its bound");
  QCOMPARE(proof.proven, proven);
  QVERIFY2(QString::fromStdString(proof.why).contains(why), proof.why.c_str());
  QCOMPARE(proof.why.empty(), proven);
}

void SessionBusTest::commandThatNeverSpeaksLeavesNothing() {
  const QTemporaryDir folder;
  const QString pidFile = folder.filePath(QStringLiteral("pid"));
  // Values in a bus address escape every byte but the plain ones.
  const QByteArray script = "echo $$ >" + QFile::encodeName(pidFile) + "; exec sleep 60";
  const QByteArray address =
      "unixexec:path=/bin/sh,argv1=-c,argv2=" + script.toPercentEncoding("/.", "-_~");
  const desktop::BusProof proof = desktop::ProveBus(address.toStdString(), kBound);
  QVERIFY(!proof.proven);
  QFile written(pidFile);
  QVERIFY(written.open(QIODevice::ReadOnly));
  const QByteArray pid = written.readAll();
  // The command's process group was killed (SIGKILL) before the proof
  // returned; the kernel may take a moment to end a process so killed.
  QVERIFY(QTest::qWaitFor([&] { return !ProcessRuns(pid); }, 2000));
}

void SessionBusTest::environmentAfterwards_data() {
  QTest::addColumn<QByteArray>("given");          // %s a silent bus, %r a real one, %n nothing
  QTest::addColumn<bool>("runtimeBus");           // a real bus in the runtime folder
  QTest::addColumn<QByteArray>("accessibility");  // AT_SPI_BUS_ADDRESS given
  QTest::addColumn<QByteArray>("after");
  QTest::addColumn<QByteArray>("accessibilityAfter");

  QTest::newRow("no address, no bus: none, not a daemon of the library's own")
      << QByteArray() << false << QByteArray() << QByteArray("disabled:") << QByteArray();
  QTest::newRow("no address, the user's bus in the runtime folder, named for Qt")
      << QByteArray() << true << QByteArray() << QByteArray("unix:path=%u") << QByteArray();
  QTest::newRow("real bus kept") << QByteArray("%r") << false << QByteArray() << QByteArray("%r")
                                 << QByteArray();
  QTest::newRow("silent bus left out") << QByteArray("unix:path=%s") << false << QByteArray()
                                       << QByteArray("disabled:") << QByteArray();
  QTest::newRow("named bus not there left out")
      << QByteArray("unix:path=%n") << false << QByteArray() << QByteArray("disabled:")
      << QByteArray();
  QTest::newRow("silent accessibility bus left out, the session bus kept")
      << QByteArray("%r") << false << QByteArray("unix:path=%s") << QByteArray("%r")
      << QByteArray("disabled:");
  QTest::newRow("real accessibility bus kept")
      << QByteArray("%r") << false << QByteArray("%r") << QByteArray("%r") << QByteArray("%r");
}

void SessionBusTest::environmentAfterwards() {
  QFETCH(QByteArray, given);
  QFETCH(bool, runtimeBus);
  QFETCH(QByteArray, accessibility);
  QFETCH(QByteArray, after);
  QFETCH(QByteArray, accessibilityAfter);
  const QTemporaryDir folder;
  const QByteArray root = QFile::encodeName(folder.path());
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("runtime")));
  const FakeBus silent(root + "/silent", Fake::Silent);
  const RealBus real;
  QVERIFY(!real.Address().isEmpty());
  std::unique_ptr<QProcess> userBus;
  if (runtimeBus) {
    userBus = std::make_unique<QProcess>();
    // It prints its address once it listens.
    userBus->start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"),
         QStringLiteral("--print-address=1"),
         QStringLiteral("--address=unix:path=") + folder.path() + QStringLiteral("/runtime/bus")});
    QVERIFY(userBus->waitForStarted() && userBus->waitForReadyRead(10000));
  }
  const auto fill = [&](QByteArray text) {
    return text.isNull() ? text
                         : text.replace("%s", root + "/silent")
                               .replace("%r", real.Address())
                               .replace("%n", root + "/none")
                               .replace("%u", root + "/runtime/bus");
  };
  const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", fill(given));
  const ScopedVariable accessibilityBus("AT_SPI_BUS_ADDRESS", fill(accessibility));
  const ScopedVariable runtime("XDG_RUNTIME_DIR", root + "/runtime");
  // The offscreen platform has no display to prove: the buses alone are.
  QVERIFY(desktop::ProveDisplayAndBuses(kHandshakeBound, kHandshakeBound));
  QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), fill(after));
  QCOMPARE(qgetenv("AT_SPI_BUS_ADDRESS"), fill(accessibilityAfter));
  if (userBus) {
    userBus->kill();
    userBus->waitForFinished();
  }
}

QTEST_GUILESS_MAIN(SessionBusTest)
#include "session_bus_test.moc"
