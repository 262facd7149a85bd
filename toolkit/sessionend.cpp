/*
 * The signal handler writes one byte into a socket pair. The notifier on the other end wakes the
 * event loop, and Drain runs the callback there. The pair is global, so only one watcher may live
 * at a time.
 */
#include "toolkit/sessionend.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace toolkit {

namespace {

// The signal handler may only write a byte; the GUI thread reads it.
int signalSockets[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalSockets[1], &byte, 1);
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(std::function<void()> onSessionEnd, QObject* parent)
    : QObject(parent), onSessionEnd_(std::move(onSessionEnd)) {
  // On failure notifier_ stays null, which tells the destructor there is nothing to undo.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) return;
  ::fcntl(signalSockets[1], F_SETFL, O_NONBLOCK);
  notifier_ = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::Drain);

  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

SessionEndWatcher::~SessionEndWatcher() {
  if (notifier_ == nullptr) return;
  // Default handling returns before the sockets close, so no later signal writes to a closed
  // descriptor.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  ::close(signalSockets[0]);
  ::close(signalSockets[1]);
  signalSockets[0] = signalSockets[1] = -1;
}

void SessionEndWatcher::Drain() {
  char bytes[16];
  // Up to 16 waiting bytes, one per signal, become a single callback.
  [[maybe_unused]] const ssize_t read = ::read(signalSockets[0], bytes, sizeof bytes);
  onSessionEnd_();
}

}  // namespace toolkit
