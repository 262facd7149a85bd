// A single-line entry field.
//
// It selects its whole text whenever it takes the focus other than by a mouse
// press, shows no selection while it does not have the focus, and changes its
// text only when the new text differs, so setting the same text again keeps
// the caret and the selection where they are. Up and Down move the caret as
// Left and Right do, as a single line has no line above or below.
//
// A paste (keys, context menu, the middle button's X selection) or a drop
// keeps only the text's first line (pastedline.h), one undo step as Qt's own
// paste is; the editing shortcuts follow the key's place in a layout without
// Latin letters (shortcutkey.h).
#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>

#include "toolkit/controlfont.h"

class TEdit : public QLineEdit, public toolkit::ControlFontSettings<TEdit> {
  Q_OBJECT
  // The layout's font settings (see controlsettings.h).
  TOOLKIT_CONTROL_FONT_PROPERTIES

 public:
  explicit TEdit(QWidget* parent = nullptr);

  // The text as UTF-8 bytes.
  std::string Text() const;
  void SetText(std::string_view utf8);
  void SetText(const QString& text);

  // The height follows the font: its line height plus the 3D edge.
  void AdjustHeight();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Pasting and the editing shortcuts.
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool EditingShortcut(QKeyEvent* event);
  void PasteLine(const QString& pasted);
  void SeparateUndoStep();
};
