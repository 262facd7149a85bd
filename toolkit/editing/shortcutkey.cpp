#include "toolkit/editing/shortcutkey.h"

#include <string_view>

namespace toolkit {

namespace {

// The three letter rows of a US keyboard and the X key code of each row's
// first key: Linux input codes plus 8, as X servers and Wayland compositors
// number keys (the older xfree86 numbering agrees on these keys).
struct LetterRow {
  quint32 firstKeyCode;
  std::string_view letters;
};
constexpr LetterRow kLetterRows[] = {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};

// The Latin letter key a US keyboard has at an X key code (the native scan
// code on X11 and Wayland), or 0 when that key is not a letter.
int LatinLetterAtKeyCode(quint32 keyCode) {
  for (const LetterRow& row : kLetterRows) {
    if (keyCode >= row.firstKeyCode && keyCode - row.firstKeyCode < row.letters.size()) {
      return row.letters[keyCode - row.firstKeyCode];
    }
  }
  return 0;
}

}  // namespace

int ShortcutKey(const QKeyEvent& event) {
  const int key = event.key();
  // Qt's keys below 256 are Latin-1 characters, those from Key_Escape on are
  // not characters at all.
  const bool otherScript = key > 0xff && key < Qt::Key_Escape;
  if (!otherScript || !(event.modifiers() & Qt::ControlModifier)) return key;
  const int latin = LatinLetterAtKeyCode(event.nativeScanCode());
  return latin != 0 ? latin : key;
}

QKeyEvent ShortcutPress(const QKeyEvent& event) {
  return QKeyEvent(event.type(), ShortcutKey(event), event.modifiers(), event.nativeScanCode(),
                   event.nativeVirtualKey(), event.nativeModifiers(), event.text(),
                   event.isAutoRepeat(), static_cast<quint16>(event.count()), event.device());
}

}  // namespace toolkit
