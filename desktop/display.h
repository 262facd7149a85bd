// The platforms Qt will try for its window, in its order, the words that
// name each one's display in the program's lines, and the proof the display
// must give before Qt opens it.
//
// The proof: a display server that takes the connection and never answers
// (a hung X server or compositor) would hold Qt's start for ever. The
// displays Qt would try are tried in the same order, on a thread of their
// own (or, where no thread can be started, in a bounded child,
// boundedchild.h): the first that takes the connection must answer one
// round trip, which on X reads a property of the root window, within the
// bound, or the program ends without Qt. The thread reads the environment
// and writes only to its own connection; while it runs, nothing may change
// the environment.
#pragma once

#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/boundedchild.h"

namespace desktop {

// QT_QPA_PLATFORM's list ("wayland;xcb"), options left out; unasked, Qt
// tries Wayland first in a Wayland session, then X.
std::vector<std::string> PlatformsTried();

// "the X display ":0" (DISPLAY)", "the Wayland display "wayland-0"
// (WAYLAND_DISPLAY)", "the platform "linuxfb" (QT_QPA_PLATFORM)"; what the
// desktop named is escaped.
std::string DisplayOf(const std::string& platform);

bool IsX(const std::string& platform);
bool IsWayland(const std::string& platform);

struct DisplayProof {
  // The display that took the connection and said nothing; empty when the
  // display Qt will use answered, or when none took the connection (Qt's
  // own start then says what went wrong), or for a platform with nothing
  // to prove here.
  std::string silent;
  std::string rootProperty;  // the X root window's property asked for, when set
};

// Proves the display within `timeoutMs`, reading the X root window's
// property `rootProperty` as the round trip. A silent display is said in
// one line on standard error; the window cannot come then.
DisplayProof ProveDisplay(int timeoutMs, const char* rootProperty);

// Closes the proof's X connection, which the proof keeps open once the
// display answered: called once Qt has opened the display, so that the
// X server never sees its last client leave between the two (it would
// reset, and close Qt's connection while it is being set up).
void ReleaseDisplayProof();

// The same proof, running from construction on, beside whatever the caller
// does meanwhile; Result waits for it until `timeoutMs` from its start.
// `rootProperty` must outlive the proof (a literal).
class PendingDisplayProof {
 public:
  PendingDisplayProof(int timeoutMs, const char* rootProperty);
  ~PendingDisplayProof();
  PendingDisplayProof(const PendingDisplayProof&) = delete;
  PendingDisplayProof& operator=(const PendingDisplayProof&) = delete;

  DisplayProof Result();

 private:
  std::vector<std::string> platforms_;
  int timeoutMs_;
  pthread_t thread_{};
  std::unique_ptr<BoundedReport> report_;  // the thread's
  std::unique_ptr<BoundedChild> child_;    // in the thread's place
};

}  // namespace desktop
