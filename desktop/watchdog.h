// The last line of defence of the start-up: should the window not be on
// screen within a bound for any reason the steps before did not foresee,
// the program says what it was waiting for and ends with exit code 1,
// leaving nothing behind. The steps name what they wait for as they go.
#pragma once

#include <string>

namespace desktop {

// Arms the watchdog for `seconds`. Call early in main.
void StartWatchdog(unsigned seconds);

// What the start-up waits for from now on, in words that end the line
// "the window did not come within 20 s: still waiting for ...".
void WaitingFor(const std::string& what);

// The window is on screen: the watchdog is disarmed.
void StopWatchdog();

}  // namespace desktop
