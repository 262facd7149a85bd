#include "desktop/ending.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "desktop/boundedchild.h"
#include "desktop/process.h"
#include "desktop/runtimefolder.h"

namespace desktop {

void TidyUp() noexcept {
  KillBoundedChildren();
  RemoveMadeRuntimeFolders();
}

namespace {

// The watchdog's: what the start-up waits for, in two buffers, so that a
// handler never reads one being written.
char waiting[2][512] = {{"the start"}, {}};
volatile sig_atomic_t waitingRead = 0;  // the buffer a handler reads
unsigned bound = 0;
timer_t timer = {};
bool armed = false;

extern "C" void OnWatchdog(int) {
  char line[700] = "the window did not come within ";
  char number[16];
  std::size_t length = 0;
  for (unsigned left = bound; left > 0 || length == 0; left /= 10) {
    number[length++] = static_cast<char>('0' + left % 10);
  }
  std::size_t at = std::strlen(line);
  while (length > 0) line[at++] = number[--length];
  line[at] = '\0';
  std::strcat(line, " s: still waiting for ");
  std::strncat(line, waiting[waitingRead], sizeof line - std::strlen(line) - 2);
  std::strcat(line, ".");
  Say(line);
  TidyUp();
  ::_exit(1);
}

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

void StartWatchdog(unsigned seconds) {
  bound = seconds;
  // A timer of its own, apart from the alarm the session's end uses.
  struct sigaction action = {};
  action.sa_handler = OnWatchdog;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGRTMIN, &action, nullptr);
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGRTMIN;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return;
  itimerspec when = {};
  when.it_value.tv_sec = static_cast<time_t>(seconds);
  armed = ::timer_settime(timer, 0, &when, nullptr) == 0;
}

void WaitingFor(const std::string& what) {
  const int next = 1 - waitingRead;
  const std::size_t length = std::min(what.size(), sizeof waiting[next] - 1);
  std::memcpy(waiting[next], what.data(), length);
  waiting[next][length] = '\0';
  waitingRead = next;
}

void StopWatchdog() {
  if (!armed) return;
  ::timer_delete(timer);
  armed = false;
}

}  // namespace desktop

// Its meta-object code, compiled here rather than in a file of its own that
// would parse the same Qt headers again.
#include "moc_ending.cpp"
