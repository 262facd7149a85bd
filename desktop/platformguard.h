// The program's own ending when Qt cannot show the window.
#pragma once

namespace desktop {

// Held from just before the Qt application is created, which is when Qt
// opens the display, until the window is on screen. Whatever Qt reports as
// fatal in that time (no display, a platform plugin that is missing or
// broken, a platform with no screen) would abort with a core file and Qt's
// advice to reinstall the application; instead the program writes one line
// of its own on standard error, naming the display it tried and keeping
// Qt's own words for the cause, and ends with exit code 1. Qt's warnings
// from that time, and what libraries write straight to standard error, are
// held back and passed on when the guard ends.
//
// From then on, for the whole run, an end Qt reports as a warning ends the
// program with one line of its own and exit code 1, nothing left behind: the
// X server gone, a Wayland compositor gone (Qt's line, said once), the
// window's image that cannot be mapped or a thread Qt cannot start (both
// under a tight limit, where Qt would crash or wait for ever).
//
// HoldLibraryOutput starts holding what libraries write straight to
// standard error before that, while the display and the buses are proven
// and the font configuration is read (buses.h, toolkit/text/font.h): passed
// on with the rest when the guard ends, dropped when the window cannot come.
void HoldLibraryOutput();
void GuardPlatformStart();
void EndPlatformStartGuard();

}  // namespace desktop
