#include "toolkit/tedit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QSignalBlocker>

#include "toolkit/editing/clipboardline.h"
#include "toolkit/editing/editmenu.h"
#include "toolkit/editing/pastedline.h"
#include "toolkit/editing/shortcutkey.h"
#include "toolkit/text/textmetrics.h"

namespace {

// The sunken edge takes four pixels above and four below the text line.
constexpr int kEdgeHeight = 8;

// Selecting the text as the focus comes in makes the field tell assistive
// technology that its caret moved before Qt tells that it has the focus;
// Orca takes the field as focused from the first report and then says
// nothing of the second, so the field's name is never spoken (Qt 6.4 and
// 6.8 alike, Qt's own selection on Tab included). The selection is made
// once the focus has been told, in the same pass of the event loop, before
// anything is painted.
void SelectAllOnceFocusIsTold(TEdit* field) {
  QMetaObject::invokeMethod(
      field,
      [field] {
        if (field->hasFocus()) field->selectAll();
      },
      Qt::QueuedConnection);
}

bool SelectsAllOnFocus(Qt::FocusReason reason) {
  // A click places the caret where the user pointed; any other way in
  // (Tab, arrows from a button, the window coming back) selects everything,
  // so typing replaces the old amount.
  return reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setFrame(true);
}

TEdit::~TEdit() = default;

std::string TEdit::Text() const {
  // A pasted lone surrogate has no UTF-8 form; Qt would write "?", which a
  // failure message would then quote as if the user had typed it.
  QString held = text();
  for (qsizetype i = 0; i < held.size(); ++i) {
    const bool pairedHigh =
        held[i].isHighSurrogate() && i + 1 < held.size() && held[i + 1].isLowSurrogate();
    if (pairedHigh) {
      ++i;
    } else if (held[i].isSurrogate()) {
      held[i] = QChar::ReplacementCharacter;
    }
  }
  return held.toStdString();
}

void TEdit::SetText(std::string_view utf8) {
  SetText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void TEdit::SetText(const QString& newText) {
  if (text() != newText) setText(newText);
}

void TEdit::AdjustHeight() { resize(width(), toolkit::LineHeight(font()) + kEdgeHeight); }

void TEdit::focusInEvent(QFocusEvent* event) {
  if (!SelectsAllOnFocus(event->reason())) {
    QLineEdit::focusInEvent(event);
    return;
  }
  // Qt's line edit would select on Tab at once; told of another reason, it
  // leaves the selection to the field.
  QFocusEvent unselected(event->type(), Qt::OtherFocusReason);
  QLineEdit::focusInEvent(&unselected);
  SelectAllOnceFocusIsTold(this);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // No selection is shown without the focus. Qt keeps it while the window
  // is inactive; dropping it loses nothing, since the focus never comes back
  // without selecting all again or placing the caret by a click. A context
  // menu keeps it, so that its Copy still works.
  if (event->reason() != Qt::PopupFocusReason) deselect();
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  if (EditingShortcut(event)) return;
  const bool up = event->key() == Qt::Key_Up;
  if ((up || event->key() == Qt::Key_Down) &&
      !(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
    // The same key as Left or Right, Shift and Ctrl included, so the caret
    // and the selection move exactly as they would with those.
    QKeyEvent sideways(event->type(), up ? Qt::Key_Left : Qt::Key_Right, event->modifiers(),
                       event->text(), event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QLineEdit::keyPressEvent(&sideways);
    event->setAccepted(sideways.isAccepted());
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) AdjustHeight();
}

bool TEdit::EditingShortcut(QKeyEvent* event) {
  QKeyEvent press = toolkit::ShortcutPress(*event);
  if (!isReadOnly() && press.matches(QKeySequence::Paste)) {
    // Ctrl+Shift+Insert pastes the X selection, as in Qt's own field.
    const bool selection = press.key() == Qt::Key_Insert &&
                           press.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    StartPaste(selection ? QClipboard::Selection : QClipboard::Clipboard);
    event->accept();
    return true;
  }
  if (press.key() == event->key()) return false;
  QLineEdit::keyPressEvent(&press);
  event->setAccepted(press.isAccepted());
  return true;
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && !isReadOnly() &&
      QGuiApplication::clipboard()->supportsSelection()) {
    deselect();
    StartPaste(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

bool TEdit::RefusesDrop(const QMimeData* dropped) const {
  // What Qt's own field refuses (no text, or a field that cannot be
  // changed), and a text whose first line is empty: nothing to drop.
  return isReadOnly() || !dropped->hasText() || toolkit::PastedLine(dropped->text()).isEmpty();
}

// The answer given while the drag is over the field is the one the program
// it comes from acts on: on X11 a source that was told the field takes a
// move deletes its text whatever the drop then does.
void TEdit::dragEnterEvent(QDragEnterEvent* event) {
  dragRefused_ = RefusesDrop(event->mimeData());
  if (dragRefused_) {
    event->ignore();
    return;
  }
  QLineEdit::dragEnterEvent(event);
}

void TEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (dragRefused_) {
    event->ignore();
    return;
  }
  QLineEdit::dragMoveEvent(event);
}

void TEdit::dropEvent(QDropEvent* event) {
  // Refused as it was while the drag was over the field.
  if (RefusesDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  const QString dropped = event->mimeData()->text();
  const QString line = toolkit::PastedLine(dropped);
  if (line.size() == dropped.size()) {
    QLineEdit::dropEvent(event);
    return;
  }
  // Qt's own drop, with the first line as the dropped text: the caret goes
  // where the text was dropped, and a text moved from the field itself stays
  // selected.
  QMimeData firstLine;
  firstLine.setText(line);
  QDropEvent lineDrop(event->position(), event->possibleActions(), &firstLine, event->buttons(),
                      event->modifiers(), event->type());
  lineDrop.setDropAction(event->dropAction());
  QLineEdit::dropEvent(&lineDrop);
  event->setDropAction(lineDrop.dropAction());
  event->setAccepted(lineDrop.isAccepted());
}

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
  // Qt's own menu would ask the clipboard's owner for its text first.
  QMenu* menu = toolkit::MakeEditMenu(this, toolkit::MayPaste(QClipboard::Clipboard),
                                      [this] { StartPaste(QClipboard::Clipboard); });
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

bool TEdit::event(QEvent* event) {
  const QEvent::Type type = event->type();
  if (pasting_ && (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
                   type == QEvent::ShortcutOverride)) {
    // Keys typed while a paste waits for the clipboard's owner come after
    // the paste, in the order typed: the field takes each key itself (no
    // shortcut overtakes it) and hands it on once the paste is done.
    if (type != QEvent::ShortcutOverride) {
      heldKeys_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
    }
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void TEdit::StartPaste(QClipboard::Mode mode) {
  // Keys wait their turn; a click or the menu's Paste meanwhile is the same
  // paste again.
  if (pasting_) return;
  pasting_ = true;
  toolkit::ReadPastedLine(mode, maxLength(), this, [this](const std::optional<QString>& line) {
    pasting_ = false;
    if (line.has_value()) PasteLine(*line);
    HandOnHeldKeys();
  });
}

void TEdit::HandOnHeldKeys() {
  // Each to whichever control has the focus by then, as if typed now; a key
  // that starts another paste holds the rest again.
  while (!heldKeys_.empty() && !pasting_) {
    const std::unique_ptr<QKeyEvent> key = std::move(heldKeys_.front());
    heldKeys_.erase(heldKeys_.begin());
    if (QWidget* focused = QApplication::focusWidget())
      QCoreApplication::sendEvent(focused, key.get());
  }
}

void TEdit::PasteLine(const QString& pasted) {
  const QString line = toolkit::PastedLine(pasted);
  // As Qt's own paste: nothing to paste and nothing to replace does nothing.
  if (line.isEmpty() && !hasSelectedText()) return;
  SeparateUndoStep();
  insert(line);
  SeparateUndoStep();
}

void TEdit::SeparateUndoStep() {
  // QLineEdit's undo history runs typed and inserted characters together
  // into one step unless the caret moves between them or a selection is
  // replaced; its own paste marks the step from inside. From outside, the
  // caret steps aside and back, unseen: no signal, and nothing for a screen
  // reader to announce.
  if (hasSelectedText() || text().isEmpty()) return;
  const int at = cursorPosition();
  const QSignalBlocker quiet(this);
  const QAccessible::UpdateHandler announce = QAccessible::installUpdateHandler([](auto*) {});
  setCursorPosition(at > 0 ? at - 1 : at + 1);
  setCursorPosition(at);
  QAccessible::installUpdateHandler(announce);
}

// Its meta-object code, compiled here rather than in a file of its own that
// would parse the same Qt headers again.
#include "moc_tedit.cpp"
