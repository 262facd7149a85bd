// The key an editing shortcut reads from a key press.
//
// Qt matches Ctrl+V, Ctrl+C and the other editing shortcuts by the letter
// the key gives. When the keyboard layout has a Latin group besides its own
// (ru,us), Qt's X11 and Wayland platforms already report a Ctrl chord by that
// group's letter. A layout without one (ru alone) gives Ctrl+М where Ctrl+V
// was meant, and no shortcut matches. Here such a chord is read by the key's
// place on the keyboard instead, as on a US keyboard, which is how the users
// of other scripts know these shortcuts:
//
//   Ctrl+М at the V key -> Ctrl+V     Ctrl+Shift+Я at the Z key -> Ctrl+Shift+Z
//   Ctrl+V (Latin)      -> Ctrl+V     М without Ctrl            -> М
// Only Ctrl chords whose key is a character beyond Latin-1 are read by place;
// a Latin layout keeps its own letters (Dvorak's Ctrl+K stays Ctrl+K).
#pragma once

#include <QKeyEvent>

namespace toolkit {

// The event's key, or the Latin letter at its place as above.
int ShortcutKey(const QKeyEvent& event);

// The same press with ShortcutKey's key, for matching shortcuts and for
// handing on in place of the press.
QKeyEvent ShortcutPress(const QKeyEvent& event);

}  // namespace toolkit
