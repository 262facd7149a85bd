// A field's context menu: Qt's own actions, captions and shortcuts (Undo,
// Redo, Cut, Copy, Paste, Delete, Select All), made without reading the
// clipboard. Qt's own menu asks the clipboard's text to know whether Paste
// has anything to paste, and on X11 that waits on whichever program owns it;
// here the field says whether Paste is enabled, and what it does.
#pragma once

#include <functional>

class QLineEdit;
class QMenu;

namespace toolkit {

// A new menu, a child of `field`; Paste runs `paste`.
QMenu* MakeEditMenu(QLineEdit* field, bool mayPaste, const std::function<void()>& paste);

}  // namespace toolkit
