#include "desktop/boundedchild.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace desktop {

namespace {

volatile sig_atomic_t childGroup = 0;

}  // namespace

ChildReport RunBounded(int timeoutMs, const std::function<void(int report)>& work) {
  ChildReport report;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return report;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    return report;
  }
  if (child == 0) {
    ::setpgid(0, 0);
    ::close(pipe[0]);
    // The parent's handlers are no business of the child's.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGALRM}) std::signal(signal, SIG_DFL);
    work(pipe[1]);
    ::_exit(0);
  }
  ::setpgid(child, child);  // either of the two calls wins the race
  childGroup = child;
  ::close(pipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd wait{pipe[0], POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char bytes[512];
    const ssize_t got = ::read(pipe[0], bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      report.ended = got == 0;
      break;
    }
    report.text.append(bytes, static_cast<std::size_t>(got));
  }
  ::close(pipe[0]);
  // Whatever the child started (a command named by a bus address) goes
  // with it: nothing of the proof outlives it.
  ::kill(-child, SIGKILL);
  childGroup = 0;
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return report;
}

void KillBoundedChild() noexcept {
  const pid_t group = childGroup;
  if (group > 0) ::kill(-group, SIGKILL);
}

}  // namespace desktop
