// The platforms Qt will try for its window, in its order, and the words that
// name each one's display in the program's lines.
#pragma once

#include <string>
#include <vector>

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

}  // namespace desktop
