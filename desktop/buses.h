// The message buses Qt is about to use, proven before Qt starts, in Qt's own
// order for finding the accessibility bus.
//
// Qt connects to the session bus on the GUI thread while the first label
// gets its text and waits for that without a limit, then to the
// accessibility bus wherever it finds one (AT_SPI_BUS_ADDRESS, the launcher
// org.a11y.Bus on the session bus, the X root window's AT_SPI_BUS) with a
// blocking call; without any session bus the message bus library starts a
// bus daemon of its own that outlives the program and leaves files in the
// home folder. A bus that fails the proof is left out for this run, with one
// line saying which and why; the window still comes.
//
// The proof a bus must give is a full round trip (connect, authenticate,
// Hello answered, one call answered) within a short bound, made by libdbus
// itself, the library Qt's bus module uses, so that every address kind Qt
// would take (unix:path=, unix:abstract=, tcp:, a ;-separated list,
// unixexec:, ...) is read as Qt would read it. The proof runs in a bounded
// child (boundedchild.h): a bus that stalls at any step, or a command that
// never speaks, is given up at the bound, and nothing the proof started is
// left running.
#pragma once

#include <functional>
#include <string>

namespace desktop {

struct BusProof {
  bool proven = false;
  std::string why;  // when not proven: what the bus failed to do, in words
};

// Proves the bus at `address`: Hello, then org.freedesktop.DBus.GetId.
BusProof ProveBus(const std::string& address, int timeoutMs);

// The display's proof (display.h) and the session bus's side by side, then
// the accessibility bus (when the session bus's launcher names it, proven by
// the session bus's child too, with a bound of its own from when the
// address came); each proof's bound runs from its own start, however long
// another took. `meanwhile` runs on this thread while the proofs run, the
// display's on a thread of its own: it must change neither the environment,
// the locale nor signal dispositions. Leaves out the buses that fail: the session bus by
// setting its address to "disabled:", an address no bus library can read,
// so that Qt's connection fails at once; the accessibility bus by setting
// AT_SPI_BUS_ADDRESS to the same, which Qt takes before any other place it
// looks. Call before Qt starts. Returns false when the display took the
// connection and did not answer (said on standard error): the window
// cannot come.
bool ProveDisplayAndBuses(int displayTimeoutMs, int busTimeoutMs,
                          const std::function<void()>& meanwhile = {});

}  // namespace desktop
