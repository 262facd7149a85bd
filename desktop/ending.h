// Turns the end of the desktop session (SIGTERM, SIGHUP) and Ctrl+C in a
// terminal (SIGINT) into a call on the GUI thread, and makes sure the
// process ends, leaving nothing behind, even when that thread cannot take
// the call: with exit code 0 for the session's end, and by SIGINT itself for
// Ctrl+C, as a shell expects of a program it ran.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace desktop {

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
