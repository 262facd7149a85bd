/*
 * Ends a start-up that takes too long. StartWatchdog stores the bound and arms a one-shot timer
 * whose signal runs OnWatchdog, while WaitingFor keeps the current step's text in the buffer the
 * handler reads. If the timer fires before StopWatchdog deletes it, the handler writes one line,
 * tidies up and exits with code 1.
 */
#include "desktop/watchdog.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>

#include "desktop/leftovers.h"
#include "desktop/messages.h"

namespace desktop {

namespace {

// Two buffers, so that a handler never reads one being written.
char waiting[2][512] = {{"the start"}, {}};
volatile sig_atomic_t current = 0;
unsigned bound = 0;
timer_t timer = {};
bool armed = false;

extern "C" void OnWatchdog(int) {
  char line[700] = "the window did not come within ";
  char number[16];
  std::size_t length = 0;
  // Digits come lowest first, so 20 is stored as "02" and copied back in reverse; a bound of 0
  // still gives one digit.
  for (unsigned left = bound; left > 0 || length == 0; left /= 10) {
    number[length++] = static_cast<char>('0' + left % 10);
  }
  std::size_t at = std::strlen(line);
  while (length > 0) line[at++] = number[--length];
  line[at] = '\0';
  std::strcat(line, " s: still waiting for ");
  // The 2 keeps room for the full stop and the terminating null.
  std::strncat(line, waiting[current], sizeof line - std::strlen(line) - 2);
  std::strcat(line, ".");
  Say(line);
  TidyUp();
  ::_exit(1);
}

}  // namespace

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
  const int next = 1 - current;
  const std::size_t length = std::min(what.size(), sizeof waiting[next] - 1);
  std::memcpy(waiting[next], what.data(), length);
  waiting[next][length] = '\0';
  // Switched only after the text is complete and terminated.
  current = next;
}

void StopWatchdog() {
  if (!armed) return;
  ::timer_delete(timer);
  armed = false;
}

}  // namespace desktop
