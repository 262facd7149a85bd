#include "toolkit/tedit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaObject>

#include "toolkit/editaccessible.h"
#include "toolkit/textmetrics.h"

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
  toolkit::InstallEditAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setFrame(true);
}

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
