// The desktop's session message bus, as Qt's accessibility is about to use
// it. Qt connects to the bus on the GUI thread while the first label gets
// its text and waits for that without a limit; without any bus, the message
// bus library starts a bus daemon of its own that outlives the program and
// leaves files in the home folder. Checked here before Qt starts, so that
// neither can happen: the bus is then switched off for this run, and with it
// accessibility, which needs the bus.
#pragma once

#include <string>

namespace toolkit {

enum class BusAnswer {
  Answers,    // the daemon took the connection and replied
  Silent,     // it took the connection, or left it waiting, and said nothing
  Absent,     // nothing listens there
  Unchecked,  // an address this check does not read (tcp, launchd, ...)
};

// Connects to the first address of a bus address list ("unix:path=..." or
// "unix:abstract=..."), starts the authentication a client begins with, and
// waits at most `timeoutMs` for the daemon's first reply.
BusAnswer AskSessionBus(const std::string& addresses, int timeoutMs);

// Sets the session bus address to "disabled:" (the message bus library's
// own way to have none) when there is no bus to use or the bus does not
// answer within a few seconds. Call before Qt starts.
void AvoidUnusableSessionBus();

}  // namespace toolkit
