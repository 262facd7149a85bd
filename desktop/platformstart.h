// The program's own ending when Qt can open no display.
#pragma once

#include <QtGlobal>

namespace toolkit {

// Held while the Qt application is created, which is when Qt opens the
// display. When no display can be opened, Qt reports that as a fatal
// message and would abort with its advice to reinstall the application;
// instead the program writes one line of its own on standard error, naming
// the display it tried, and ends with exit code 1. Qt's warnings from that
// time are held back and passed on once the display is open.
class PlatformStartGuard {
 public:
  PlatformStartGuard();
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

 private:
  QtMessageHandler previous_;
};

}  // namespace toolkit
