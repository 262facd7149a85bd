// The X selections (the clipboard, and the selection the middle button
// pastes) read, and the clipboard handed to the clipboard manager at exit,
// on an X connection of the program's own. Qt's clipboard waits on the GUI
// thread for the other program, up to 5 s a request, and reads the whole
// text before a field keeps its first line: an owner that never answers, or
// stops half way through a long text, would hold the window. Here the other
// program's answers are read as they come, from the event loop, within a
// bound, and only as much of the text as a field can keep.
//
// X11 only; the X server itself is taken to answer, as every X program does.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

class QObject;

namespace toolkit {

// Whether Qt's platform is X11 (xcb), the only one where what is here applies.
bool OnX11();

enum class XSelection { Clipboard, Primary };

struct XSelectionText {
  enum class Outcome {
    Text,      // `text` holds what the owner gave (possibly nothing)
    NoOwner,   // no program owns the selection
    NoText,    // the owner has no text to give
    NoAnswer,  // the owner did not give it within the bound
    NoConnection,
  };
  Outcome outcome = Outcome::NoConnection;
  // The text up to its first LF, CR or NUL, at most `maxChars` UTF-16 units.
  QString text;
};

// Asks the selection's owner for its text (UTF-8, or Latin-1 from an owner
// with no UTF-8) and calls `done` once, from the event loop, unless
// `context` is gone by then. The reading stops at the text's first line
// break or once `maxChars` characters are in; an owner that has not given
// that much within `bound` is given up. A long text's transfer is then let
// run to its end unread, so that its owner is not left waiting.
void ReadXSelectionText(XSelection which, qsizetype maxChars, std::chrono::milliseconds bound,
                        QObject* context, std::function<void(const XSelectionText&)> done);

// Whether any program owns the selection (the X server's answer alone);
// true when no connection can be made, as a paste may still find text then.
bool XSelectionOwned(XSelection which);

enum class ClipboardHandOver { NoManager, Taken, Refused, NoAnswer, NoConnection };

// Asks the clipboard manager, if one runs, to take a copy of the clipboard
// the program owns (SAVE_TARGETS), and runs the event loop until it says it
// has, at most `bound`: the manager reads the text from Qt's clipboard
// meanwhile, which Qt answers from that loop.
ClipboardHandOver HandClipboardToManager(std::chrono::milliseconds bound);

}  // namespace toolkit
