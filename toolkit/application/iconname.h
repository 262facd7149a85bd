// The names a window goes by on X11: its title in the classic property, and
// the name it goes by while it is minimised.
#pragma once

#include <QString>

class QWidget;

namespace toolkit {

// Sets the icon name of a top-level window: what panels and window managers
// show for it while it is minimised. Qt hands the modern property
// (_NET_WM_ICON_NAME) to the window system; on X11 the classic WM_ICON_NAME
// is set as well, which older window managers and panels read instead.
void SetIconName(QWidget* window, const QString& name);

// Keeps the classic title property (WM_NAME) of a top-level window right in
// every locale, from now on and whenever the title changes. Qt converts the
// title to it through the locale's character set while taking the title's
// bytes as UTF-8 whatever the locale: under C, POSIX or a single-byte locale
// the property holds the UTF-8 bytes labelled as that set, so what reads it
// (a taskbar, `xdotool search --name`) finds mojibake. The modern property
// (_NET_WM_NAME) is right; this one is made to say the same.
void KeepClassicTitle(QWidget* window);

}  // namespace toolkit
