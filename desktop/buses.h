// The proof a message bus must give before Qt may use it: a full round trip
// (connect, authenticate, Hello answered, one call answered) within a short
// bound, made by libdbus itself, the library Qt's bus module uses, so that
// every address kind Qt would take (unix:path=, unix:abstract=, tcp:, a
// ;-separated list, unixexec:, ...) is read as Qt would read it. The proof
// runs in a bounded child (boundedchild.h): a bus that stalls at any step,
// or a command that never speaks, is given up at the bound, and nothing the
// proof started is left running.
#pragma once

#include <string>

#include "desktop/boundedchild.h"

namespace desktop {

struct BusProof {
  bool proven = false;
  std::string why;  // when not proven: what the bus failed to do, in words
  // What the session bus said of the accessibility bus launcher, when asked.
  bool launcherRuns = false;         // org.a11y.Bus has an owner on the bus
  bool launcherAnswered = false;     // it answered whether accessibility is on
  bool accessibilityOn = false;      // it is on (or QT_LINUX_ACCESSIBILITY_ALWAYS_ON)
  std::string accessibilityAddress;  // its GetAddress answer, when on
};

// Proves the bus at `address`: Hello, then org.freedesktop.DBus.GetId.
BusProof ProveBus(const std::string& address, int timeoutMs);

// Proves the session bus at `address` as ProveBus does, the one call being
// whether org.a11y.Bus has an owner; when it has, asks that launcher what
// Qt's accessibility asks it (whether accessibility is on, and the
// accessibility bus's address), each within the same bound. The proof runs
// from construction on, beside whatever the caller does meanwhile.
class SessionBusProof {
 public:
  explicit SessionBusProof(const std::string& address);
  ~SessionBusProof();
  SessionBusProof(const SessionBusProof&) = delete;
  SessionBusProof& operator=(const SessionBusProof&) = delete;

  // Waits for the outcome until `timeoutMs` from the start.
  BusProof Result(int timeoutMs);

 private:
  BoundedChild child_;
};

}  // namespace desktop
