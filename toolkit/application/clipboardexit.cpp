#include "toolkit/application/clipboardexit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "desktop/process.h"
#include "toolkit/editing/xselection.h"

namespace toolkit {

void LeaveClipboard(std::chrono::milliseconds bound) {
  if (QGuiApplication::instance() == nullptr ||
      QGuiApplication::platformName() != QLatin1String("xcb")) {
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  const bool ownsClipboard = clipboard->ownsClipboard();
  const bool ownsSelection = clipboard->ownsSelection();
  if (ownsClipboard) {
    const std::string within = bound.count() % 1000 == 0
                                   ? " within " + std::to_string(bound.count() / 1000) + " s"
                                   : " within " + std::to_string(bound.count()) + " ms";
    switch (HandClipboardToManager(bound)) {
      case ClipboardHandOver::NoAnswer:
        desktop::Say("the clipboard manager did not take the copied text" + within +
                     "; the clipboard is empty once the program has ended.");
        break;
      case ClipboardHandOver::Refused:
        desktop::Say(
            "the clipboard manager refused the copied text; the clipboard is empty once the "
            "program has ended.");
        break;
      case ClipboardHandOver::NoManager:
      case ClipboardHandOver::Taken:
      case ClipboardHandOver::NoConnection:
        break;
    }
  }
  // With a manager, it takes the clipboard over as the program leaves it.
  if (ownsClipboard) clipboard->clear(QClipboard::Clipboard);
  // The selection is never handed over, and Qt would wait on the manager
  // for it all the same.
  if (ownsSelection) clipboard->clear(QClipboard::Selection);
}

}  // namespace toolkit
