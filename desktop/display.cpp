#include "desktop/display.h"

#include <dlfcn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "desktop/boundedchild.h"
#include "desktop/process.h"

// libwayland-client's three calls used here; its headers are not needed.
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

template <typename Function>
bool LoadSymbol(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The child's report: "trying=<index>" as it starts on the platform of that
// index in the list, then "refused" when that display took no connection
// (Qt goes on to the next) or "answered" when it answered the round trip,
// with "root-property=<value>" for an X display.
bool TryX(int report, const char* rootProperty) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
    Report(report, "refused");
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
  const auto nameLength = static_cast<uint16_t>(std::strlen(rootProperty));
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, nameLength, rootProperty), nullptr);
  std::string value;
  if (atom != nullptr && atom->atom != XCB_ATOM_NONE && screens.data != nullptr) {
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
  } else if (atom == nullptr) {
    Report(report, "refused");  // the connection broke: Qt will say so
    return false;
  }
  std::free(atom);
  Report(report, "answered");
  Report(report, "root-property", value);
  return true;
}

bool TryWayland(int report) {
  void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  wl_display* (*connect)(const char*) = nullptr;
  int (*roundtrip)(wl_display*) = nullptr;
  if (library == nullptr || !LoadSymbol(library, "wl_display_connect", connect) ||
      !LoadSymbol(library, "wl_display_roundtrip", roundtrip)) {
    // No Wayland client library: Qt's Wayland platform cannot start either.
    Report(report, "refused");
    return false;
  }
  wl_display* display = connect(nullptr);
  if (display == nullptr || roundtrip(display) < 0) {
    Report(report, "refused");
    return false;
  }
  Report(report, "answered");
  return true;
}

}  // namespace

DisplayProof ProveDisplay(int timeoutMs, const char* rootProperty) {
  const std::vector<std::string> platforms = PlatformsTried();
  const ChildReport child = RunBounded(timeoutMs, [&](int report) {
    for (std::size_t i = 0; i < platforms.size(); ++i) {
      const std::string& platform = platforms[i];
      if (!IsX(platform) && !IsWayland(platform)) return;  // nothing to prove
      Report(report, "trying", std::to_string(i));
      if (IsX(platform) ? TryX(report, rootProperty) : TryWayland(report)) return;
    }
  });
  DisplayProof proof;
  std::string current;  // the platform tried and not yet answered
  for (const auto& [key, value] : child.lines) {
    if (key == "trying") {
      const std::size_t index = std::strtoul(value.c_str(), nullptr, 10);
      current = index < platforms.size() ? platforms[index] : std::string();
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
        " took the connection and did not answer within " + std::to_string(timeoutMs / 1000) +
        " s.");
  }
  return proof;
}

}  // namespace desktop
