#include "desktop/boundedchild.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "desktop/ending.h"
#include "desktop/process.h"

namespace desktop {

namespace {

using Clock = BoundedReport::Clock;

// The groups of the children running, and of those killed and not yet
// waited for: a signal handler kills both, ReapBoundedChildren waits for
// the second.
volatile sig_atomic_t groups[4] = {};
volatile sig_atomic_t killed[8] = {};

// Puts `group` in the slot of `slots` that holds `replaced`; false when
// none does.
template <std::size_t N>
bool NoteGroup(volatile sig_atomic_t (&slots)[N], pid_t group, pid_t replaced) {
  for (volatile sig_atomic_t& slot : slots) {
    if (slot == replaced) {
      slot = group;
      return true;
    }
  }
  return false;
}

// Control bytes in a report, between its lines; no line holds them (Report
// cuts a value at a NUL, and bus texts hold no 0x01).
constexpr char kNextBound = '\0';
constexpr char kFinished = '\1';

// The bound of the proof running in this process or thread; none in the
// parent, whose own marks (there are none) would always be written.
thread_local bool marksBounded = false;
thread_local Clock::time_point markDeadline;
thread_local int markTimeoutMs = 0;

bool WithinBound() { return !marksBounded || Clock::now() < markDeadline; }

void Write(int report, std::string_view bytes) {
  if (!WithinBound()) return;
  [[maybe_unused]] const ssize_t written = ::write(report, bytes.data(), bytes.size());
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

// The reports being read, newest first.
class OpenReports {
 public:
  static BoundedReport*& First() {
    static BoundedReport* first = nullptr;
    return first;
  }
  static void Remove(const BoundedReport* gone) {
    for (BoundedReport** link = &First(); *link != nullptr; link = &(*link)->next_) {
      if (*link == gone) {
        *link = gone->next_;
        return;
      }
    }
  }
};

BoundedReport::BoundedReport(int descriptor, int timeoutMs, std::function<void()> finished)
    : descriptor_(descriptor),
      timeoutMs_(timeoutMs),
      deadline_(Clock::now() + std::chrono::milliseconds(timeoutMs)),
      finished_(std::move(finished)) {
  // Read without waiting once a bound has passed: what came in time.
  ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
  next_ = OpenReports::First();
  OpenReports::First() = this;
}

BoundedReport::~BoundedReport() {
  if (descriptor_ >= 0) Finish(false);
}

ChildReport BoundedReport::Wait() {
  // The children's reports and a thread's.
  constexpr std::size_t kMost = std::size(groups) + 1;
  while (descriptor_ >= 0) {
    pollfd reports[kMost];
    BoundedReport* owners[kMost];
    nfds_t count = 0;
    const Clock::time_point now = Clock::now();
    Clock::time_point soonest = Clock::time_point::max();
    for (BoundedReport* report = OpenReports::First(); report != nullptr;) {
      BoundedReport* const next = report->next_;
      if (report->deadline_ <= now) {
        // Its bound has passed: what it wrote in time is in the pipe, and
        // may start a further bound.
        report->Read();
        if (report->descriptor_ >= 0 && report->deadline_ <= now) report->Finish(false);
      }
      if (report->descriptor_ >= 0 && count < kMost) {
        reports[count] = {report->descriptor_, POLLIN, 0};
        owners[count++] = report;
        if (report->deadline_ < soonest) soonest = report->deadline_;
      }
      report = next;
    }
    if (descriptor_ < 0) break;
    // Rounded up, so that the bound has passed when the poll returns.
    const auto left = std::max<std::int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count());
    const int ready = ::poll(reports, count, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      Finish(false);
      break;
    }
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (reports[i].revents != 0) owners[i]->Read();
    }
  }
  return result_;
}

void BoundedReport::Read() {
  while (descriptor_ >= 0) {
    char bytes[512];
    const ssize_t got = ::read(descriptor_, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      // Ended without saying it finished (it crashed, or was too late to
      // say so): finished only while its bound lasted.
      Finish(got == 0 && Clock::now() < deadline_);
      return;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == kNextBound) {
        deadline_ = Clock::now() + std::chrono::milliseconds(timeoutMs_);
      } else if (bytes[i] == kFinished) {
        // Its last word: heard now, whoever else holds the pipe open.
        Finish(true);
        return;
      } else {
        text_ += bytes[i];
      }
    }
  }
}

void BoundedReport::Finish(bool ended) {
  result_.ended = result_.ended || ended;
  result_.lines = ReadLines(text_);
  ::close(descriptor_);
  descriptor_ = -1;
  OpenReports::Remove(this);
  if (finished_) finished_();
}

BoundedChild::BoundedChild(int timeoutMs, const std::function<void(int report)>& work) {
  // Room for the new child's group, and for it once killed: the children
  // killed before it are waited for now if need be.
  if (!NoteGroup(killed, 0, 0)) ReapBoundedChildren();
  if (!NoteGroup(groups, 0, 0)) return;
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
    BoundMarksOfThisThread(Clock::now() + std::chrono::milliseconds(timeoutMs), timeoutMs);
    work(pipe[1]);
    MarkFinished(pipe[1]);
    // The parent hears the end now, not once the kernel has taken the
    // process apart.
    ::close(pipe[1]);
    ::_exit(0);
  }
  ::setpgid(child, child);  // either of the two calls wins the race
  NoteGroup(groups, child, 0);
  ::close(pipe[1]);
  child_ = child;
  report_ = new BoundedReport(pipe[0], timeoutMs, [this] { Kill(); });
}

BoundedChild::~BoundedChild() { delete report_; }

ChildReport BoundedChild::Wait() {
  if (report_ == nullptr) return {};
  return report_->Wait();
}

void BoundedChild::Kill() {
  // Whatever the child started (a command named by a bus address) goes
  // with it: nothing of the proof outlives it.
  ::kill(-child_, SIGKILL);
  // A child that has just said it finished is still ending: it is waited
  // for later (ReapBoundedChildren) rather than now.
  if (::waitpid(child_, nullptr, WNOHANG) != child_) NoteGroup(killed, child_, 0);
  NoteGroup(groups, 0, child_);
}

ChildReport RunBounded(int timeoutMs, const std::function<void(int report)>& work) {
  return BoundedChild(timeoutMs, work).Wait();
}

void KillBoundedChildren() noexcept {
  for (const volatile sig_atomic_t& group : groups) {
    if (group > 0) ::kill(-group, SIGKILL);
  }
  for (const volatile sig_atomic_t& group : killed) {
    if (group > 0) ::kill(-group, SIGKILL);
  }
}

void ReapBoundedChildren() {
  // Killed already: each ends in a moment, if it has not.
  for (volatile sig_atomic_t& group : killed) {
    const pid_t child = group;
    if (child <= 0) continue;
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    group = 0;
  }
}

void Report(int report, std::string_view key, std::string_view value) {
  std::string line(key);
  if (!value.empty()) {
    line += '=';
    line += value.substr(0, value.find_first_of(std::string_view("\n\0", 2)));
  }
  line += '\n';
  Write(report, line);
}

void NextBound(int report) {
  markDeadline = Clock::now() + std::chrono::milliseconds(markTimeoutMs);
  Write(report, std::string_view(&kNextBound, 1));
}

void MarkFinished(int report) { Write(report, std::string_view(&kFinished, 1)); }

void BoundMarksOfThisThread(Clock::time_point deadline, int timeoutMs) {
  marksBounded = true;
  markDeadline = deadline;
  markTimeoutMs = timeoutMs;
}

}  // namespace desktop
