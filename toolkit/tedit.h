// A single-line entry field.
//
// It selects its whole text whenever it takes the focus other than by a mouse
// press, shows no selection while it does not have the focus, and changes its
// text only when the new text differs, so setting the same text again keeps
// the caret and the selection where they are. Up and Down move the caret as
// Left and Right do, as a single line has no line above or below.
//
// A paste (keys, context menu, the middle button's X selection) or a drop
// keeps only the text's first line (editing/pastedline.h), one undo step as Qt's own
// paste is. A paste never waits on the GUI thread for the program owning the
// clipboard (editing/clipboardline.h), and keys typed while it waits follow it in
// order. A drag whose first line is empty is refused while it is over the
// field, so the program it comes from is told nothing was taken and keeps
// its text. The editing shortcuts follow the key's place in a layout without
// Latin letters (shortcutkey.h).
#pragma once

#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controlfont.h"

class QMimeData;

class TEdit : public QLineEdit, public toolkit::ControlFontSettings<TEdit> {
  Q_OBJECT
  // The layout's font settings (see controlsettings.h).
  TOOLKIT_CONTROL_FONT_PROPERTIES

 public:
  explicit TEdit(QWidget* parent = nullptr);
  ~TEdit() override;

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

  // Pasting, dragging and dropping, and the editing shortcuts.
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool EditingShortcut(QKeyEvent* event);
  bool RefusesDrop(const QMimeData* dropped) const;
  void StartPaste(QClipboard::Mode mode);
  void HandOnHeldKeys();
  void PasteLine(const QString& pasted);
  void SeparateUndoStep();

  // A paste waiting for the clipboard's owner (editing/clipboardline.h), and the
  // keys typed meanwhile.
  bool pasting_ = false;
  std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
  // Whether the drag now over the field carries a text it would refuse,
  // decided once as the drag comes in: its data stays the same throughout.
  bool dragRefused_ = false;
};
