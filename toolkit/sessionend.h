// Turns the end of the desktop session, which reaches the program as SIGTERM
// or SIGHUP, into a call on the GUI thread.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace toolkit {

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
