/*
 * Works out from the environment which platforms Qt will try and how to name the display of each.
 * The variables are read afresh on each call, and an unset one counts the same as an empty one.
 */
#include "desktop/platforms.h"

#include <cstdlib>
#include <string_view>

#include "desktop/messages.h"

namespace desktop {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::vector<std::string> PlatformsTried() {
  std::string list = Variable("QT_QPA_PLATFORM");
  if (list.empty()) list = Variable("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
  std::vector<std::string> platforms;
  std::string_view rest = list;
  while (!rest.empty()) {
    std::string_view entry = rest.substr(0, rest.find(';'));
    // The separator goes with its entry: "wayland;xcb" leaves "xcb", and the last entry leaves
    // nothing, which ends the loop.
    rest.remove_prefix(entry.size() < rest.size() ? entry.size() + 1 : rest.size());
    // Options follow a colon, so "xcb:a=b" is reduced to "xcb".
    entry = entry.substr(0, entry.find(':'));
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (!entry.empty()) platforms.emplace_back(entry);
  }
  return platforms;
}

bool IsX(const std::string& platform) { return platform == "xcb"; }

// A prefix test, so "wayland-egl" counts as well.
bool IsWayland(const std::string& platform) { return platform.rfind("wayland", 0) == 0; }

std::string DisplayOf(const std::string& platform) {
  if (IsX(platform)) return "the X display \"" + Escaped(Variable("DISPLAY")) + "\" (DISPLAY)";
  if (IsWayland(platform)) {
    const std::string named = Variable("WAYLAND_DISPLAY");
    return named.empty() ? std::string("the Wayland display \"wayland-0\"")
                         : "the Wayland display \"" + Escaped(named) + "\" (WAYLAND_DISPLAY)";
  }
  return "the platform \"" + Escaped(platform) + "\" (QT_QPA_PLATFORM)";
}

}  // namespace desktop
