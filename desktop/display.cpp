#include "desktop/display.h"

#include <dlfcn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include "desktop/boundedchild.h"
#include "desktop/platforms.h"

// libwayland-client's three calls used here; its headers are not needed.
struct wl_display;

namespace desktop {

namespace {

template <typename Function>
bool Take(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The child's marks: X or W as it starts on an X or Wayland display, then
// - when that display took no connection (Qt goes on to the next), x or w
// when it answered, and p<value>\n for the X root's AT_SPI_BUS.
bool TryX(int report) {
  Mark(report, "X");
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
    Mark(report, "-");
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
  static const char kName[] = "AT_SPI_BUS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
  std::string value;
  if (atom != nullptr && atom->atom != XCB_ATOM_NONE && screens.data != nullptr) {
    // As Qt reads it: a Latin-1 string of at most 128 units of four bytes.
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 128),
        nullptr);
    if (property != nullptr && property->type == XCB_ATOM_STRING && property->format == 8) {
      value.assign(static_cast<const char*>(xcb_get_property_value(property)),
                   static_cast<std::size_t>(xcb_get_property_value_length(property)));
    }
    std::free(property);
  } else if (atom == nullptr) {
    Mark(report, "-");  // the connection broke: Qt will say so
    return false;
  }
  std::free(atom);
  Mark(report, "xp");
  Mark(report, value.substr(0, value.find('\n')));
  Mark(report, "\n");
  return true;
}

bool TryWayland(int report) {
  Mark(report, "W");
  void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  wl_display* (*connect)(const char*) = nullptr;
  int (*roundtrip)(wl_display*) = nullptr;
  if (library == nullptr || !Take(library, "wl_display_connect", connect) ||
      !Take(library, "wl_display_roundtrip", roundtrip)) {
    Mark(report, "-");  // no Wayland client library: Qt's Wayland platform cannot start either
    return false;
  }
  wl_display* display = connect(nullptr);
  if (display == nullptr || roundtrip(display) < 0) {
    Mark(report, "-");
    return false;
  }
  Mark(report, "w");
  return true;
}

}  // namespace

DisplayProof ProveDisplay(int timeoutMs) {
  const std::vector<std::string> platforms = PlatformsTried();
  const ChildReport child = RunBounded(timeoutMs, [&](int report) {
    for (const std::string& platform : platforms) {
      if (IsX(platform) ? TryX(report) : IsWayland(platform) ? TryWayland(report) : true) return;
    }
  });
  DisplayProof proof;
  // Reads the marks back: each X or W is the next X or Wayland platform.
  std::size_t next = 0;
  std::string current;
  const std::string& text = child.text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char mark = text[i];
    if (mark == 'X' || mark == 'W') {
      while (next < platforms.size() &&
             !(mark == 'X' ? IsX(platforms[next]) : IsWayland(platforms[next]))) {
        ++next;
      }
      current = next < platforms.size() ? platforms[next++] : std::string();
    } else if (mark == '-') {
      current.clear();
    } else if (mark == 'x' || mark == 'w') {
      current.clear();
    } else if (mark == 'p') {
      const std::size_t end = text.find('\n', i);
      proof.accessibilityBus = text.substr(i + 1, end - i - 1);
      break;
    }
  }
  if (!child.ended && !current.empty()) proof.silent = DisplayOf(current);
  return proof;
}

}  // namespace desktop
