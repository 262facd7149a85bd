// Turns the end of the desktop session, which reaches the program as SIGTERM
// or SIGHUP, into a call on the GUI thread, and makes sure the process ends
// with exit code 0 even when that thread cannot take the call.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace toolkit {

// Catches SIGTERM and SIGHUP from now on. Until an event loop has run, a
// session end ends the process at once with exit code 0: there is nothing
// to close yet, and nothing else would ever read the request. Once a loop
// runs, the request goes to the GUI thread; should the process not have
// ended a short while later (the thread blocked somewhere), or should a
// second request come, it ends at once with exit code 0. Safe to call again.
void CatchSessionEnd();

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

}  // namespace toolkit
