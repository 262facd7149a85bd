#include "desktop/ending.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "desktop/leftovers.h"

namespace desktop {

namespace {

// How long the GUI thread has, after an end was asked for, to end the
// process on its own.
constexpr unsigned kSecondsToEnd = 2;

// The signal handler may only write a byte; the GUI thread reads it.
int signalSockets[2] = {-1, -1};
// Set while an event loop can read the sockets.
volatile sig_atomic_t loopReads = 0;
volatile sig_atomic_t requests = 0;
// The signal of the first request.
volatile sig_atomic_t endSignal = 0;

// Ends by SIGINT's own default action, which a handler cannot run: the
// signal is unblocked and sent again with no handler.
[[noreturn]] void EndBySigint() {
  std::signal(SIGINT, SIG_DFL);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
  ::raise(SIGINT);
  ::_exit(130);
}

// Exit handlers are not safe in a signal handler: what they would tidy is
// tidied here.
[[noreturn]] void EndAtOnce() {
  TidyUp();
  if (endSignal == SIGINT) EndBySigint();
  ::_exit(0);
}

extern "C" void OnEndSignal(int signal) {
  const int savedErrno = errno;
  if (endSignal == 0) endSignal = signal;
  requests = requests + 1;
  if (loopReads == 0 || requests > 1) EndAtOnce();
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalSockets[1], &byte, 1);
  ::alarm(kSecondsToEnd);
  errno = savedErrno;
}

extern "C" void OnLateEnd(int) { EndAtOnce(); }

void Catch(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchSessionEnd() {
  if (signalSockets[0] < 0) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
      signalSockets[0] = signalSockets[1] = -1;
    } else {
      ::fcntl(signalSockets[1], F_SETFL, O_NONBLOCK);
    }
  }
  Catch(SIGALRM, OnLateEnd);
  Catch(SIGTERM, OnEndSignal);
  Catch(SIGHUP, OnEndSignal);
  Catch(SIGINT, OnEndSignal);
}

int EndOfRun(int code) {
  if (endSignal == SIGINT) {
    TidyUp();
    EndBySigint();
  }
  return code;
}

SessionEndWatcher::SessionEndWatcher(std::function<void()> onSessionEnd, QObject* parent)
    : QObject(parent), onSessionEnd_(std::move(onSessionEnd)) {
  if (signalSockets[0] < 0) return;
  notifier_ = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::Drain);
  // Runs as soon as any event loop runs, the one that shows a failure box
  // before the main loop included.
  QTimer::singleShot(0, this, [] { loopReads = 1; });
}

SessionEndWatcher::~SessionEndWatcher() {
  // Nothing reads the sockets any more: an end request from here on ends the
  // process at once.
  loopReads = 0;
}

void SessionEndWatcher::Drain() {
  char bytes[16];
  [[maybe_unused]] const ssize_t read = ::read(signalSockets[0], bytes, sizeof bytes);
  onSessionEnd_();
}

}  // namespace desktop
