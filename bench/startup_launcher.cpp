// Measures one start of a windowed program on an X display: the time from
// just before the program is started until its top-level window is mapped
// and first painted in full, and the program's peak resident memory.
//
// usage: startup_launcher [--end-at-paint] [--grab FILE.ppm] [--timeout SECONDS]
//                         PROGRAM [ARG...]
// prints: "<milliseconds to first paint> <peak KiB> <exit status> <first>"
// where <first> is 1 when the first image that reached the window covered
// all of it, 0 when a smaller piece came first.
//
// The first paint is the first Damage rectangle that covers the whole window
// and carries the program's pixels: the moment its first image reaches the
// screen. (The server's own fill of the newly mapped window is reported as
// Damage too, earlier, and is skipped.) The program is then
// closed the way a window manager closes it (WM_DELETE_WINDOW) and reaped
// for its rusage; with --end-at-paint it is killed at once instead, for
// runs whose count must stop at the first paint (under callgrind, which has
// written its count at the first image by then). --grab writes the window's
// pixels at that moment as a binary PPM. A program that ends, or shows no
// painted window within the timeout (60 s unless told), fails the run with
// exit status 3 instead of leaving it waiting.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double Milliseconds(const timespec& from, const timespec& to) {
  return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 +
         static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

bool IsTopLevelOfInterest(Display* display, Window window, XWindowAttributes& attributes) {
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  // Qt's helper windows are override-redirect or 1x1; the form is neither.
  return attributes.override_redirect == False && attributes.width > 100 && attributes.height > 100;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "startup_launcher: %s\n", what);
  std::exit(2);
}

// The colour the server fills uncovered parts of the screen with.
unsigned long RootBackground(Display* display, Window root) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, attributes.width - 1, attributes.height - 1, 1, 1,
                            AllPlanes, ZPixmap);
  if (image == nullptr) Fail("cannot read the screen");
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

// Whether the middle row of a damaged rectangle shows anything but the
// server's fill: the program's own pixels have arrived there.
bool HoldsProgramPixels(Display* display, Window window, const XRectangle& area,
                        unsigned long background) {
  if (area.width == 0 || area.height == 0) return false;
  XImage* row = XGetImage(display, window, area.x, area.y + area.height / 2, area.width, 1,
                          AllPlanes, ZPixmap);
  if (row == nullptr) return false;
  bool found = false;
  for (int x = 0; x < area.width && !found; ++x) found = XGetPixel(row, x, 0) != background;
  XDestroyImage(row);
  return found;
}

// Ends a run that went wrong: the program is stopped and reaped first.
[[noreturn]] void Abandon(pid_t child, const char* what) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::fprintf(stderr, "startup_launcher: %s\n", what);
  std::exit(3);
}

// Waits for the next event from the server, watching the program and the
// clock meanwhile.
void NextEvent(Display* display, XEvent* event, pid_t child, const timespec& deadline) {
  while (XPending(display) == 0) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr,
                   "startup_launcher: the program ended (status %d) before its first paint\n",
                   WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      std::exit(3);
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (Milliseconds(now, deadline) <= 0) Abandon(child, "no painted window before the timeout");
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, 100);
  }
  XNextEvent(display, event);
}

void Grab(Display* display, Window window, int width, int height, const char* path) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) Fail("cannot read the window's pixels");
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) Fail("cannot write the picture");
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // The display is 24-bit TrueColor, 8 bits each of red, green, blue.
      const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                    static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
      std::fwrite(rgb, 1, sizeof rgb, file);
    }
  }
  std::fclose(file);
  XDestroyImage(image);
}

}  // namespace

int main(int argc, char* argv[]) {
  bool endAtPaint = false;
  const char* grabPath = nullptr;
  int timeoutSeconds = 60;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "--end-at-paint") == 0) {
      endAtPaint = true;
    } else if (std::strcmp(argv[first], "--grab") == 0 && first + 1 < argc) {
      grabPath = argv[++first];
    } else if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
      timeoutSeconds = std::atoi(argv[++first]);
    } else {
      break;
    }
  }
  if (first >= argc)
    Fail("usage: startup_launcher [--end-at-paint] [--grab FILE] [--timeout SECONDS] PROGRAM...");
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
    execvp(argv[first], argv + first);
    _exit(127);
  }

  timespec deadline = started;
  deadline.tv_sec += timeoutSeconds > 0 ? timeoutSeconds : 60;
  Window window = 0;
  XWindowAttributes attributes{};
  timespec painted{};
  bool mapped = false;
  int firstWasWhole = -1;
  const unsigned long background = RootBackground(display, root);
  while (painted.tv_sec == 0) {
    XEvent event;
    NextEvent(display, &event, child, deadline);
    if (event.type == MapNotify && !mapped &&
        IsTopLevelOfInterest(display, event.xmap.window, attributes)) {
      window = event.xmap.window;
      mapped = true;
      // Every image that reaches the window is reported with its rectangle.
      XDamageCreate(display, window, XDamageReportRawRectangles);
      XSync(display, False);
    } else if (mapped && event.type == damageEvent + XDamageNotify) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
      if (damage->drawable != window) continue;
      // The server fills a newly shown window with the desktop's background
      // before the program's first image arrives; that is no paint yet.
      if (!HoldsProgramPixels(display, window, damage->area, background)) continue;
      const bool whole = damage->area.x == 0 && damage->area.y == 0 &&
                         damage->area.width >= attributes.width &&
                         damage->area.height >= attributes.height;
      if (firstWasWhole < 0) firstWasWhole = whole ? 1 : 0;
      if (whole) painted = now;
    }
  }
  if (grabPath != nullptr) Grab(display, window, attributes.width, attributes.height, grabPath);

  if (endAtPaint) {
    kill(child, SIGKILL);
  } else {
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
  }

  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) Fail("wait4");
  std::printf("%.3f %ld %d %d\n", Milliseconds(started, painted), usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), firstWasWhole);
  XCloseDisplay(display);
  return 0;
}
