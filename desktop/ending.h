// Every way out of the program, and what is undone on each.
//
// The session's end: turns the end of the desktop session (SIGTERM, SIGHUP) and Ctrl+C in a
// terminal (SIGINT) into a call on the GUI thread, and makes sure the
// process ends, leaving nothing behind, even when that thread cannot take
// the call: with exit code 0 for the session's end, and by SIGINT itself for
// Ctrl+C, as a shell expects of a program it ran.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QSocketNotifier;

namespace desktop {

// What the program has made outside itself and must undo on every way out,
// the ones that run no exit handlers included: kills a proof's child group
// still running and removes the runtime folders this run made. Safe in a
// signal handler; the normal exit does the same through exit handlers.
void TidyUp() noexcept;

// The watchdog, the last line of defence of the start-up: should the window
// not be on screen within a bound for any reason the steps before did not
// foresee, the program says what it was waiting for and ends with exit code
// 1, leaving nothing behind. The steps name what they wait for as they go.
// Arms the watchdog for `seconds`. Call early in main.
void StartWatchdog(unsigned seconds);

// What the start-up waits for from now on, in words that end the line
// "the window did not come within 20 s: still waiting for ...".
void WaitingFor(const std::string& what);

// The window is on screen: the watchdog is disarmed.
void StopWatchdog();

// Catches SIGTERM, SIGHUP and SIGINT from now on; call once the runtime
// folder is known, so that an end at once removes what was made. Until an
// event loop has run, an end request ends the process at once: there is
// nothing to close yet, and nothing else would ever read the request. Once
// a loop runs, the request goes to the GUI thread; should the process not
// have ended a short while later (the thread blocked somewhere), or should a
// second request come, it ends at once. Safe to call again.
void CatchSessionEnd();

// The exit code to return from main: `code`, unless the run was ended by
// SIGINT, which then ends the process by that signal after tidying up.
int EndOfRun(int code);

// Reads the requests CatchSessionEnd passes on, once an event loop runs.
class SessionEndWatcher : public QObject {
  Q_OBJECT

 public:
  explicit SessionEndWatcher(std::function<void()> onSessionEnd, QObject* parent = nullptr);
  ~SessionEndWatcher() override;

 private:
  void Drain();

  std::function<void()> onSessionEnd_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace desktop
