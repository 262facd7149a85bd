// Measures one start of a windowed program on an X display: the time from
// just before the program is started until its top-level window is mapped
// and first painted, and the program's peak resident memory.
//
// usage: startup_launcher PROGRAM
// prints: "<milliseconds to first paint> <peak KiB> <exit status>"
//
// The first paint is the first Damage event on the program's window: the
// moment its pixels reach the screen. The program is then closed the way a
// window manager closes it (WM_DELETE_WINDOW) and reaped for its rusage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double Milliseconds(const timespec& from, const timespec& to) {
  return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 +
         static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

bool IsTopLevelOfInterest(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  // Qt's helper windows are override-redirect or 1x1; the form is neither.
  return attributes.override_redirect == False && attributes.width > 100 && attributes.height > 100;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "startup_launcher: %s\n", what);
  std::exit(2);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) Fail("usage: startup_launcher PROGRAM");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open the display");
  int damageEvent = 0;
  int damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) Fail("no Damage extension");
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }

  Window window = 0;
  timespec painted{};
  bool mapped = false;
  while (painted.tv_sec == 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !mapped && IsTopLevelOfInterest(display, event.xmap.window)) {
      window = event.xmap.window;
      mapped = true;
      XDamageCreate(display, window, XDamageReportNonEmpty);
      XSync(display, False);
    } else if (mapped && event.type == damageEvent + XDamageNotify) {
      const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
      if (damage->drawable == window) clock_gettime(CLOCK_MONOTONIC, &painted);
    }
  }

  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = protocols;
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);

  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) Fail("wait4");
  std::printf("%.3f %ld %d\n", Milliseconds(started, painted), usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  XCloseDisplay(display);
  return 0;
}
