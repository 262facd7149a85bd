/*
 * Finds out in a bounded child process whether the display Qt would open answers a round trip, so
 * that a silent X server or compositor holds up the child and not the program. The child goes
 * through the platforms in order and writes letters to a pipe as it goes, stopping at the first
 * that answers or that needs no proof. ProveDisplay then replays those letters against the same
 * platform list to learn which display was left without an answer, and picks up the X root
 * window's AT_SPI_BUS value on the way.
 */
#include "desktop/displayproof.h"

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

// Unbuffered, so the letter for a display is already in the pipe when the next call blocks on it.
void Mark(int report, std::string_view text) {
  [[maybe_unused]] const ssize_t written = ::write(report, text.data(), text.size());
}

template <typename Function>
bool Take(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// libxcb's calls, looked up at run time and typed from its header, so that an absent library
// becomes a refused display instead of a program that cannot start.
struct Xcb {
  decltype(&xcb_connect) connect = nullptr;
  decltype(&xcb_connection_has_error) hasError = nullptr;
  decltype(&xcb_get_setup) setup = nullptr;
  decltype(&xcb_setup_roots_iterator) roots = nullptr;
  decltype(&xcb_screen_next) nextScreen = nullptr;
  decltype(&xcb_intern_atom) internAtom = nullptr;
  decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
  decltype(&xcb_get_property) getProperty = nullptr;
  decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
  decltype(&xcb_get_property_value) value = nullptr;
  decltype(&xcb_get_property_value_length) valueLength = nullptr;

  // Stops at the first symbol not found and leaves the later pointers null, so nothing may be
  // called after a false result.
  bool Load() {
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && Take(library, "xcb_connect", connect) &&
           Take(library, "xcb_connection_has_error", hasError) &&
           Take(library, "xcb_get_setup", setup) &&
           Take(library, "xcb_setup_roots_iterator", roots) &&
           Take(library, "xcb_screen_next", nextScreen) &&
           Take(library, "xcb_intern_atom", internAtom) &&
           Take(library, "xcb_intern_atom_reply", internAtomReply) &&
           Take(library, "xcb_get_property", getProperty) &&
           Take(library, "xcb_get_property_reply", getPropertyReply) &&
           Take(library, "xcb_get_property_value", value) &&
           Take(library, "xcb_get_property_value_length", valueLength);
  }
};

// The child's marks: X or W as it starts on an X or Wayland display, then
// - when that display took no connection (Qt goes on to the next), x or w
// when it answered, and p<value>\n for the X root's AT_SPI_BUS.
bool TryX(int report) {
  Mark(report, "X");
  Xcb xcb;
  int screenNumber = 0;
  // xcb_connect reports failure through a connection in error state, not through null; null here
  // stands for a library that did not load.
  xcb_connection_t* connection = xcb.Load() ? xcb.connect(nullptr, &screenNumber) : nullptr;
  if (connection == nullptr || xcb.hasError(connection) != 0) {
    Mark(report, "-");
    return false;
  }
  xcb_screen_iterator_t screens = xcb.roots(xcb.setup(connection));
  // Stops on the last screen if the number is too high: with two screens and screenNumber 3, rem
  // falls from 2 to 1 and the second screen is used.
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb.nextScreen(&screens);
  static const char kName[] = "AT_SPI_BUS";
  // This reply is the round trip, and a server that stays silent blocks the child here with "X" as
  // its last mark. The 1 asks for an existing atom only, so an unknown name yields XCB_ATOM_NONE
  // and is not created on the server. The length is 10, without the NUL.
  xcb_intern_atom_reply_t* atom = xcb.internAtomReply(
      connection, xcb.internAtom(connection, 1, sizeof kName - 1, kName), nullptr);
  std::string value;
  if (atom != nullptr && atom->atom != XCB_ATOM_NONE && screens.data != nullptr) {
    // As Qt reads it: a Latin-1 string of at most 128 units of four bytes.
    xcb_get_property_reply_t* property = xcb.getPropertyReply(
        connection,
        xcb.getProperty(connection, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 128),
        nullptr);
    // A property that is unset or of another type leaves value empty, and the display still counts
    // as answered.
    if (property != nullptr && property->type == XCB_ATOM_STRING && property->format == 8) {
      value.assign(static_cast<const char*>(xcb.value(property)),
                   static_cast<std::size_t>(xcb.valueLength(property)));
    }
    std::free(property);
  } else if (atom == nullptr) {
    Mark(report, "-");  // the connection broke: Qt will say so
    return false;
  }
  std::free(atom);
  Mark(report, "xp");
  // A newline ends the value in the report, so the value is cut at its first one. An empty value
  // is sent as "p" and a newline.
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
  // roundtrip blocks while the compositor is silent, leaving "W" as the last mark; a negative
  // result means that the connection failed.
  if (display == nullptr || roundtrip(display) < 0) {
    Mark(report, "-");
    return false;
  }
  Mark(report, "w");
  return true;
}

}  // namespace

DisplayProof ProveDisplay(int timeoutMs) {
  // Taken once before the child starts, so that the child and the replay below walk the same list.
  const std::vector<std::string> platforms = PlatformsTried();
  const ChildReport child = RunBounded(timeoutMs, [&](int report) {
    for (const std::string& platform : platforms) {
      // True ends the walk: the display answered, or the platform is neither X nor Wayland and has
      // nothing to prove. A refused display gives false and the next is tried, so "wayland;xcb"
      // without a compositor can report "W-Xxp" and a newline.
      if (IsX(platform) ? TryX(report) : IsWayland(platform) ? TryWayland(report) : true) return;
    }
  });
  DisplayProof proof;
  // Reads the marks back: each X or W is the next X or Wayland platform.
  std::size_t next = 0;
  // The display being tried and not yet settled; empty once it has refused or answered.
  std::string current;
  const std::string& text = child.text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char mark = text[i];
    if (mark == 'X' || mark == 'W') {
      while (next < platforms.size() &&
             !(mark == 'X' ? IsX(platforms[next]) : IsWayland(platforms[next]))) {
        ++next;
      }
      // Moving next past the match lets a repeated platform be told apart: with "xcb;xcb" the
      // second X stands for the second entry.
      current = next < platforms.size() ? platforms[next++] : std::string();
    } else if (mark == '-') {
      current.clear();
    } else if (mark == 'x' || mark == 'w') {
      current.clear();
    } else if (mark == 'p') {
      // The scan must stop here, since the value may contain any of the mark letters.
      const std::size_t end = text.find('\n', i);
      proof.accessibilityBus = text.substr(i + 1, end - i - 1);
      break;
    }
  }
  // Both conditions are needed. "W-X" from a child still running names the X display as silent; a
  // child that ended by itself was not held by a display, whatever its last mark.
  if (!child.ended && !current.empty()) proof.silent = DisplayOf(current);
  return proof;
}

}  // namespace desktop
