// The check of the session bus before Qt starts: a bus that answers, one that
// takes connections and never answers, none at all, and the addresses the
// check cannot read; then what the program's environment says afterwards.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "toolkit/sessionbus.h"

namespace {

// A unix socket that listens at `path` (or at an abstract name) and, when
// `answers`, replies to whatever a client sends first as a bus daemon does.
class FakeBus {
 public:
  FakeBus(const QByteArray& name, bool abstract, bool answers) {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, name.constData(), static_cast<std::size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               static_cast<std::size_t>(name.size()));
    bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
             ::listen(socket_, 4) == 0;
    if (bound_ && answers) {
      server_ = std::thread([this] {
        const int client = ::accept(socket_, nullptr, nullptr);
        if (client < 0) return;
        char bytes[256];
        if (::read(client, bytes, sizeof bytes) > 0) {
          [[maybe_unused]] const ssize_t sent = ::write(client, "REJECTED EXTERNAL\r\n", 19);
        }
        ::close(client);
      });
    }
  }
  ~FakeBus() {
    ::shutdown(socket_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    ::close(socket_);
  }
  bool Bound() const { return bound_; }

 private:
  int socket_ = -1;
  bool bound_ = false;
  std::thread server_;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  ~ScopedVariable() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace

class SessionBusTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void answer_data();
  void answer();
  void environmentAfterwards_data();
  void environmentAfterwards();
};

Q_DECLARE_METATYPE(toolkit::BusAnswer)

void SessionBusTest::answer_data() {
  QTest::addColumn<QByteArray>("name");  // where the fake bus listens; empty: nowhere
  QTest::addColumn<bool>("abstract");
  QTest::addColumn<bool>("answers");
  QTest::addColumn<QByteArray>("address");  // %1 stands for the name
  QTest::addColumn<toolkit::BusAnswer>("expected");

  using toolkit::BusAnswer;
  QTest::newRow("answering bus") << QByteArray("bus") << false << true
                                 << QByteArray("unix:path=%1,guid=0123") << BusAnswer::Answers;
  QTest::newRow("silent bus") << QByteArray("bus") << false << false << QByteArray("unix:path=%1")
                              << BusAnswer::Silent;
  QTest::newRow("nothing listens")
      << QByteArray() << false << false << QByteArray("unix:path=%1") << BusAnswer::Absent;
  QTest::newRow("abstract name, answering")
      << QByteArray("budget-test-bus-answering") << true << true
      << QByteArray("unix:guid=1,abstract=%1") << BusAnswer::Answers;
  QTest::newRow("abstract name, silent") << QByteArray("budget-test-bus-silent") << true << false
                                         << QByteArray("unix:abstract=%1") << BusAnswer::Silent;
  QTest::newRow("escaped path") << QByteArray("a,b") << false << true << QByteArray("unix:path=%1")
                                << BusAnswer::Answers;
  QTest::newRow("first of a list")
      << QByteArray("bus") << false << false << QByteArray("unix:path=%1;tcp:host=localhost,port=1")
      << BusAnswer::Silent;
  QTest::newRow("tcp") << QByteArray() << false << false << QByteArray("tcp:host=localhost,port=1")
                       << BusAnswer::Unchecked;
  QTest::newRow("disabled") << QByteArray() << false << false << QByteArray("disabled:")
                            << BusAnswer::Unchecked;
  QTest::newRow("broken escape") << QByteArray() << false << false
                                 << QByteArray("unix:path=/tmp/%zz") << BusAnswer::Unchecked;
}

void SessionBusTest::answer() {
  QFETCH(QByteArray, name);
  QFETCH(bool, abstract);
  QFETCH(bool, answers);
  QFETCH(QByteArray, address);
  QFETCH(toolkit::BusAnswer, expected);
  const QTemporaryDir folder;
  QByteArray where = name;
  QByteArray written = name;
  if (!abstract) {
    where = QFile::encodeName(folder.path()) + "/" + (name.isEmpty() ? "none" : name);
    written = QByteArray(where).replace(",", "%2c");
  } else {
    // Abstract names are the machine's, not the folder's: another run of the
    // test at the same time (the package's build beside the tree's) has its own.
    where = written = name + "-" + QByteArray::number(QCoreApplication::applicationPid());
  }
  std::unique_ptr<FakeBus> bus;
  if (!name.isEmpty()) {
    bus = std::make_unique<FakeBus>(where, abstract, answers);
    QVERIFY(bus->Bound());
  }
  const std::string addresses = QByteArray(address).replace("%1", written).toStdString();
  QCOMPARE(toolkit::AskSessionBus(addresses, 300), expected);
}

void SessionBusTest::environmentAfterwards_data() {
  QTest::addColumn<QByteArray>("given");  // %1: a silent bus, %2: an answering one
  QTest::addColumn<bool>("runtimeBus");   // an answering bus in the runtime folder
  QTest::addColumn<QByteArray>("after");

  QTest::newRow("no address, no bus: none, not a daemon of the library's own")
      << QByteArray() << false << QByteArray("disabled:");
  QTest::newRow("no address, the user's bus in the runtime folder")
      << QByteArray() << true << QByteArray();
  QTest::newRow("answering bus kept")
      << QByteArray("unix:path=%2") << false << QByteArray("unix:path=%2");
  QTest::newRow("silent bus switched off")
      << QByteArray("unix:path=%1") << false << QByteArray("disabled:");
  QTest::newRow("named bus not there kept: it fails at once")
      << QByteArray("unix:path=%3") << false << QByteArray("unix:path=%3");
  QTest::newRow("tcp kept") << QByteArray("tcp:host=localhost,port=1") << false
                            << QByteArray("tcp:host=localhost,port=1");
}

void SessionBusTest::environmentAfterwards() {
  QFETCH(QByteArray, given);
  QFETCH(bool, runtimeBus);
  QFETCH(QByteArray, after);
  const QTemporaryDir folder;
  const QByteArray root = QFile::encodeName(folder.path());
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("runtime")));
  const FakeBus silent(root + "/silent", false, false);
  const FakeBus answering(root + "/answering", false, true);
  std::unique_ptr<FakeBus> userBus;
  if (runtimeBus) userBus = std::make_unique<FakeBus>(root + "/runtime/bus", false, true);
  const auto fill = [&](QByteArray text) {
    return text.replace("%1", root + "/silent")
        .replace("%2", root + "/answering")
        .replace("%3", root + "/none");
  };
  const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", given.isNull() ? given : fill(given));
  const ScopedVariable runtime("XDG_RUNTIME_DIR", root + "/runtime");
  toolkit::AvoidUnusableSessionBus();
  QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), after.isNull() ? after : fill(after));
}

QTEST_GUILESS_MAIN(SessionBusTest)
#include "session_bus_test.moc"
