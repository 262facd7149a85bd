// Key presses as the X server delivers them with the keyboard layout "ru"
// alone, which has no Latin group: the press of Ctrl+V there is Ctrl+М.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <memory>

// A key of the Russian layout: the Latin letter a US keyboard has there, the
// X key code, and the Cyrillic letter with its X keysym, small and capital.
struct RussianKey {
  char latin;
  quint32 keyCode;
  char16_t small;
  char16_t capital;
  quint32 smallKeysym;
};
inline constexpr RussianKey kRussianKeys[] = {
    {'A', 38, u'ф', u'Ф', 0x6c6}, {'C', 54, u'с', u'С', 0x6d3}, {'D', 40, u'в', u'В', 0x6d7},
    {'K', 45, u'л', u'Л', 0x6cc}, {'U', 30, u'г', u'Г', 0x6c7}, {'V', 55, u'м', u'М', 0x6cd},
    {'X', 53, u'ч', u'Ч', 0x6de}, {'Y', 29, u'н', u'Н', 0x6ce}, {'Z', 52, u'я', u'Я', 0x6d1},
};

// The press of a chord as the X server delivers it with the layout "ru"
// alone: a letter key gives its Cyrillic letter (Qt's key is the capital,
// the text keeps Shift's case, the keysym is the X keysym); other keys are
// as in every layout.
inline std::unique_ptr<QKeyEvent> RussianPress(QEvent::Type type, QKeyCombination chord) {
  const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers();
  quint32 nativeModifiers = 0;
  if (modifiers & Qt::ShiftModifier) nativeModifiers |= 1;
  if (modifiers & Qt::ControlModifier) nativeModifiers |= 4;
  if (modifiers & Qt::AltModifier) nativeModifiers |= 8;
  for (const RussianKey& key : kRussianKeys) {
    if (chord.key() != key.latin) continue;
    const bool shift = modifiers & Qt::ShiftModifier;
    return std::make_unique<QKeyEvent>(type, key.capital, modifiers, key.keyCode,
                                       key.smallKeysym + (shift ? 0x20 : 0), nativeModifiers,
                                       QString(QChar(shift ? key.capital : key.small)));
  }
  if (chord.key() >= Qt::Key_A && chord.key() <= Qt::Key_Z) {
    qFatal("no Russian key for %c", char(chord.key()));
  }
  return std::make_unique<QKeyEvent>(type, chord.key(), modifiers, 0, 0, nativeModifiers);
}

// Presses and releases the chord as a window delivers it: first as a
// shortcut the window may take, then to the focused widget.
inline void PressRussian(QWidget* widget, QKeyCombination chord) {
  const auto override = RussianPress(QEvent::ShortcutOverride, chord);
  QApplication::sendEvent(widget, override.get());
  const auto press = RussianPress(QEvent::KeyPress, chord);
  QApplication::sendEvent(widget, press.get());
  const auto release = RussianPress(QEvent::KeyRelease, chord);
  QApplication::sendEvent(widget, release.get());
}
