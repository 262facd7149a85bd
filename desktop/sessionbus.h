// The message buses Qt's accessibility is about to use, proven before Qt
// starts (busproof.h). Qt connects to the session bus on the GUI thread
// while the first label gets its text and waits for that without a limit,
// then to the accessibility bus wherever it finds one (AT_SPI_BUS_ADDRESS,
// the launcher org.a11y.Bus on the session bus, the X root window's
// AT_SPI_BUS) with a blocking call; without any session bus the message bus
// library starts a bus daemon of its own that outlives the program and
// leaves files in the home folder. A bus that fails the proof is left out
// for this run, with one line saying which and why; the window still comes.
#pragma once

#include <string>

namespace desktop {

// The session bus the message bus library would connect to: the named
// address, else the user's bus in the runtime folder; empty when there is
// none (the library would then start a daemon of its own).
std::string SessionBusAddress();

// Proves the session bus and the accessibility bus, and leaves out the
// ones that fail: the session bus by setting its address to "disabled:", an
// address no bus library can read, so that Qt's connection fails at once;
// the accessibility bus by setting AT_SPI_BUS_ADDRESS to the same, which Qt
// takes before any other place it looks. `rootWindowBus` is the X root
// window's AT_SPI_BUS (displayproof.h). Call before Qt starts; `timeoutMs`
// bounds each proof.
void ProveBuses(const std::string& rootWindowBus, int timeoutMs);

// The display's proof (displayproof.h) and the session bus's side by side,
// then the buses as ProveBuses does. Returns the display that took the
// connection and did not answer, or an empty text when the window can come.
std::string ProveDisplayAndBuses(int displayTimeoutMs, int busTimeoutMs);

}  // namespace desktop
