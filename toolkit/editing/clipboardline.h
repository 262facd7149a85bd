// What a paste into a single-line field reads: the first line of the
// clipboard's text (or of the X selection's, for the middle button), at most
// as many characters as the field keeps (pastedline.h). On X11 another
// program owns the text; it is asked without the GUI thread waiting on it,
// and an owner that has not answered within a second is given up, with one
// line on standard error the first time. Where Qt holds the text itself (the
// program's own copy, or platforms whose clipboard is the program's), the
// answer comes at once.
#pragma once

#include <QClipboard>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace toolkit {

// Calls `paste` once with the line, or with nothing when the owner did not
// answer in time (a paste then changes nothing); at once where no other
// program is asked, else from the event loop, and never once `context` is
// gone.
void ReadPastedLine(QClipboard::Mode mode, int maxChars, QObject* context,
                    std::function<void(const std::optional<QString>&)> paste);

// Whether a paste may find text there, for a menu's Paste, told without
// waiting on the owner: on X11 whether any program owns the clipboard, on
// Wayland whether the offer names a text type.
bool MayPaste(QClipboard::Mode mode);

}  // namespace toolkit
