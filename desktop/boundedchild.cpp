#include "desktop/boundedchild.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "desktop/ending.h"
#include "desktop/process.h"

namespace desktop {

namespace {

// The groups of the children running, for a signal handler to kill.
volatile sig_atomic_t groups[4] = {};

void NoteGroup(pid_t group, pid_t replaced) {
  for (volatile sig_atomic_t& slot : groups) {
    if (slot == replaced) {
      slot = group;
      return;
    }
  }
}

// The lines of a report as written by Report; a last line cut short by the
// child's end is read as far as it came.
std::vector<std::pair<std::string, std::string>> ReadLines(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> lines;
  while (!text.empty()) {
    const std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(line.size() < text.size() ? line.size() + 1 : text.size());
    const std::size_t equals = line.find('=');
    lines.emplace_back(line.substr(0, equals),
                       equals == std::string_view::npos ? "" : line.substr(equals + 1));
  }
  return lines;
}

}  // namespace

bool ChildReport::Has(std::string_view key) const {
  for (const auto& [name, value] : lines) {
    if (name == key) return true;
  }
  return false;
}

std::string ChildReport::Value(std::string_view key) const {
  for (const auto& [name, value] : lines) {
    if (name == key) return value;
  }
  return "";
}

BoundedChild::BoundedChild(const std::function<void(int report)>& work)
    : started_(std::chrono::steady_clock::now()) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return;
  const pid_t child = ::fork();
  if (child < 0) {
    // A process that can start no other (ulimit -u counts threads too) can
    // start none of the threads Qt's window needs either: said with the
    // cause, at once, rather than found out by the watchdog.
    const int error = errno;
    Say("the window cannot be shown: no new process or thread can be started (fork: " +
        std::string(std::strerror(error)) + LimitBehind(error) + ").");
    TidyUp();
    ::_exit(1);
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
  NoteGroup(child, 0);
  ::close(pipe[1]);
  child_ = child;
  report_ = pipe[0];
}

BoundedChild::~BoundedChild() { End(); }

ChildReport BoundedChild::Wait(int timeoutMs) {
  ChildReport report;
  std::string text;
  const auto deadline = started_ + std::chrono::milliseconds(timeoutMs);
  pollfd wait{report_, POLLIN, 0};
  while (report_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char bytes[512];
    const ssize_t got = ::read(report_, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      report.ended = got == 0;
      break;
    }
    text.append(bytes, static_cast<std::size_t>(got));
  }
  End();
  report.lines = ReadLines(text);
  return report;
}

void BoundedChild::End() {
  if (report_ >= 0) ::close(report_);
  report_ = -1;
  if (child_ <= 0) return;
  // Whatever the child started (a command named by a bus address) goes
  // with it: nothing of the proof outlives it.
  ::kill(-child_, SIGKILL);
  NoteGroup(0, child_);
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

ChildReport RunBounded(int timeoutMs, const std::function<void(int report)>& work) {
  return BoundedChild(work).Wait(timeoutMs);
}

void KillBoundedChildren() noexcept {
  for (const volatile sig_atomic_t& group : groups) {
    if (group > 0) ::kill(-group, SIGKILL);
  }
}

void Report(int report, std::string_view key, std::string_view value) {
  std::string line(key);
  if (!value.empty()) {
    line += '=';
    line += value.substr(0, value.find('\n'));
  }
  line += '\n';
  [[maybe_unused]] const ssize_t written = ::write(report, line.data(), line.size());
}

}  // namespace desktop
