// The name a window goes by while it is minimised.
#pragma once

#include <QString>

class QWidget;

namespace toolkit {

// Sets the icon name of a top-level window: what panels and window managers
// show for it while it is minimised. Qt hands the modern property
// (_NET_WM_ICON_NAME) to the window system; on X11 the classic WM_ICON_NAME
// is set as well, which older window managers and panels read instead.
void SetIconName(QWidget* window, const QString& name);

}  // namespace toolkit
