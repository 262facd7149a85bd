#include "desktop/display.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "desktop/boundedchild.h"
#include "desktop/process.h"

// libwayland-client's four calls used here; its headers are not needed.
struct wl_display;

namespace desktop {

std::vector<std::string> PlatformsTried() {
  std::string list = EnvironmentValue("QT_QPA_PLATFORM");
  if (list.empty())
    list = EnvironmentValue("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
  std::vector<std::string> platforms;
  std::string_view rest = list;
  while (!rest.empty()) {
    std::string_view entry = rest.substr(0, rest.find(';'));
    rest.remove_prefix(entry.size() < rest.size() ? entry.size() + 1 : rest.size());
    entry = entry.substr(0, entry.find(':'));
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (!entry.empty()) platforms.emplace_back(entry);
  }
  return platforms;
}

bool IsX(const std::string& platform) { return platform == "xcb"; }

bool IsWayland(const std::string& platform) { return platform.rfind("wayland", 0) == 0; }

std::string DisplayOf(const std::string& platform) {
  if (IsX(platform))
    return "the X display \"" + Escaped(EnvironmentValue("DISPLAY")) + "\" (DISPLAY)";
  if (IsWayland(platform)) {
    const std::string named = EnvironmentValue("WAYLAND_DISPLAY");
    return named.empty() ? std::string("the Wayland display \"wayland-0\"")
                         : "the Wayland display \"" + Escaped(named) + "\" (WAYLAND_DISPLAY)";
  }
  return "the platform \"" + Escaped(platform) + "\" (QT_QPA_PLATFORM)";
}

namespace {

// The proof's X connection once the display answered, left open by the
// proof's thread until Qt has a connection of its own (ReleaseDisplayProof).
std::atomic<xcb_connection_t*> answeredConnection{nullptr};

template <typename Function>
bool LoadSymbol(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The X root window's property `name` as Qt reads such a property, in
// `value`; false when the connection broke on the way.
bool ReadRootProperty(xcb_connection_t* connection, int screenNumber, const char* name,
                      std::string& value) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
  const auto nameLength = static_cast<uint16_t>(std::strlen(name));
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, nameLength, name), nullptr);
  if (atom == nullptr) return false;
  if (atom->atom != XCB_ATOM_NONE && screens.data != nullptr) {
    // As Qt reads such a property: a Latin-1 string of at most 128 units of
    // four bytes.
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 128),
        nullptr);
    if (property != nullptr && property->type == XCB_ATOM_STRING && property->format == 8) {
      value.assign(static_cast<const char*>(xcb_get_property_value(property)),
                   static_cast<std::size_t>(xcb_get_property_value_length(property)));
    }
    std::free(property);
  }
  std::free(atom);
  return true;
}

// The proof's report: "trying=<index>" as it starts on the platform of that
// index in the list, then "refused" when that display took no connection
// (Qt goes on to the next) or "answered" when it answered the round trip,
// with "root-property=<value>" for an X display (cut at a NUL, where the
// bus library would stop reading an address too).
bool TryX(int report, const char* rootProperty) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  std::string value;
  const bool answered = xcb_connection_has_error(connection) == 0 &&
                        ReadRootProperty(connection, screenNumber, rootProperty, value);
  if (!answered) {
    xcb_disconnect(connection);
    Report(report, "refused");  // no connection, or it broke: Qt will say so
    return false;
  }
  // Kept open until Qt has its own: an X server resets when its last
  // client leaves, and the reset closes every connection still being set
  // up. On a display where the program is the only client, Qt's connection,
  // made just after the proof's was closed, was closed with it ("cannot be
  // opened"). In a child in the thread's place it goes with the child.
  answeredConnection.store(connection);
  Report(report, "answered");
  Report(report, "root-property", value);
  return true;
}

bool TryWayland(int report) {
  void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  wl_display* (*connect)(const char*) = nullptr;
  int (*roundtrip)(wl_display*) = nullptr;
  void (*disconnect)(wl_display*) = nullptr;
  if (library == nullptr || !LoadSymbol(library, "wl_display_connect", connect) ||
      !LoadSymbol(library, "wl_display_roundtrip", roundtrip) ||
      !LoadSymbol(library, "wl_display_disconnect", disconnect)) {
    // No Wayland client library: Qt's Wayland platform cannot start either.
    Report(report, "refused");
    return false;
  }
  wl_display* display = connect(nullptr);
  const bool answered = display != nullptr && roundtrip(display) >= 0;
  if (display != nullptr) disconnect(display);
  if (!answered) {
    Report(report, "refused");
    return false;
  }
  Report(report, "answered");
  return true;
}

// The proof's work, the same on a thread or in a child: the platforms in
// Qt's order until one is shown to answer or to take no connection.
void TryPlatforms(const std::vector<std::string>& platforms, const char* rootProperty, int report) {
  for (std::size_t i = 0; i < platforms.size(); ++i) {
    const std::string& platform = platforms[i];
    if (!IsX(platform) && !IsWayland(platform)) return;  // nothing to prove
    Report(report, "trying", std::to_string(i));
    if (IsX(platform) ? TryX(report, rootProperty) : TryWayland(report)) return;
  }
}

// What a thread proving the display owns: it may outlive the wait for it.
struct ThreadWork {
  std::vector<std::string> platforms;
  const char* rootProperty;
  int report;
  BoundedReport::Clock::time_point deadline;
  int timeoutMs;
};

void* ProveOnThread(void* argument) {
  const auto* work = static_cast<ThreadWork*>(argument);
  BoundMarksOfThisThread(work->deadline, work->timeoutMs);
  TryPlatforms(work->platforms, work->rootProperty, work->report);
  MarkFinished(work->report);
  ::close(work->report);
  delete work;
  return nullptr;
}

}  // namespace

PendingDisplayProof::PendingDisplayProof(int timeoutMs, const char* rootProperty)
    : platforms_(PlatformsTried()), timeoutMs_(timeoutMs) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) == 0) {
    // Signals stay the main thread's, as they were before the proof.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const auto deadline = BoundedReport::Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* work = new ThreadWork{platforms_, rootProperty, pipe[1], deadline, timeoutMs};
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, ProveOnThread, work) == 0) {
      thread_ = thread;
      report_ = std::make_unique<BoundedReport>(pipe[0], timeoutMs);
    } else {
      delete work;
      ::close(pipe[0]);
      ::close(pipe[1]);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  if (report_ == nullptr) {
    // No thread to be had (an address-space limit, a thread limit): a child.
    child_ = std::make_unique<BoundedChild>(timeoutMs, [this, rootProperty](int report) {
      TryPlatforms(platforms_, rootProperty, report);
    });
  }
}

PendingDisplayProof::~PendingDisplayProof() = default;

DisplayProof PendingDisplayProof::Result() {
  ChildReport child;
  if (child_ != nullptr) {
    child = child_->Wait();
  } else {
    child = report_->Wait();
    if (child.ended) {
      ::pthread_join(thread_, nullptr);  // it is past its last line: a moment
    } else {
      // Held by a display that does not answer: the program ends without Qt.
      ::pthread_detach(thread_);
    }
  }
  DisplayProof proof;
  std::string current;  // the platform tried and not yet answered
  for (const auto& [key, value] : child.lines) {
    if (key == "trying") {
      const std::size_t index = std::strtoul(value.c_str(), nullptr, 10);
      current = index < platforms_.size() ? platforms_[index] : std::string();
    } else if (key == "refused" || key == "answered") {
      current.clear();
    } else if (key == "root-property") {
      proof.rootProperty = value;
      break;
    }
  }
  if (!child.ended && !current.empty()) {
    proof.silent = DisplayOf(current);
    Say("the window cannot be shown: " + proof.silent +
        " took the connection and did not answer within " + std::to_string(timeoutMs_ / 1000) +
        " s.");
  }
  return proof;
}

DisplayProof ProveDisplay(int timeoutMs, const char* rootProperty) {
  return PendingDisplayProof(timeoutMs, rootProperty).Result();
}

void ReleaseDisplayProof() {
  if (xcb_connection_t* connection = answeredConnection.exchange(nullptr)) {
    xcb_disconnect(connection);
  }
}

}  // namespace desktop
