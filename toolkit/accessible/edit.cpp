/*
 * Gives assistive technology a line edit's value, selection, caret, character places and editing
 * through one object, made by NewEditAccessible. The object keeps no copy of the text: answers are
 * read from the QLineEdit at the time of the call, and changes go straight to it. Ranges run from
 * start up to but not including end. Rectangles are worked out in Qt's global coordinates and
 * turned into screen pixels last, while incoming points take the opposite way.
 */
#include "toolkit/accessible/edit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QString>
#include <QVariant>

#include "toolkit/accessible/screenpixels.h"

namespace toolkit {

namespace {

class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  explicit EditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
  }

  QRect rect() const override { return ToScreenPixels(widget(), QAccessibleWidget::rect()); }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Value ? edit()->text() : QAccessibleWidget::text(kind);
  }
  void setText(QAccessible::Text kind, const QString& text) override {
    if (kind == QAccessible::Value) {
      edit()->setText(text);
    } else {
      QAccessibleWidget::setText(kind, text);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (edit()->isReadOnly()) {
      state.readOnly = true;
    } else {
      state.editable = true;
    }
    state.selectableText = true;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast goes to the exact base before the pointer becomes void*: with several bases their
    // addresses differ, and a caller would otherwise work on the wrong part of the object.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  // Selection: a line edit has at most one.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    // The zeros set above stay as the answer for an index other than 0 or when nothing is
    // selected.
    if (index != 0 || !edit()->hasSelectedText()) return;
    *start = edit()->selectionStart();
    *end = edit()->selectionEnd();
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    // QLineEdit takes a length, not an end: 2 to 5 becomes setSelection(2, 3).
    if (index == 0) edit()->setSelection(start, end - start);
  }

  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

  QString text(int start, int end) const override { return edit()->text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(edit()->text().size()); }

  QRect characterRect(int offset) const override {
    const QString held = edit()->text();
    if (offset < 0 || offset >= held.size()) return QRect();
    // The caret's place is the one position Qt tells; the others are that
    // many characters' advance away from it, in the field's one font.
    const QFontMetrics metrics(edit()->font());
    const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // With "30000", the caret after the last digit at x 50 and digits 8 wide, offset 2 gives 50 +
    // 16 - 40 = 26.
    const int x = caret.center().x() + metrics.horizontalAdvance(held.left(offset)) -
                  metrics.horizontalAdvance(held.left(edit()->cursorPosition()));
    const QRect local(x, caret.top(), metrics.horizontalAdvance(held.mid(offset, 1)),
                      caret.height());
    return ToScreenPixels(edit(), QRect(edit()->mapToGlobal(local.topLeft()), local.size()));
  }
  int offsetAtPoint(const QPoint& point) const override {
    // The scaling is undone first, because mapFromGlobal works in device-independent pixels.
    return edit()->cursorPositionAt(edit()->mapFromGlobal(FromScreenPixels(edit(), point)));
  }
  void scrollToSubstring(int start, int end) override {
    // Moving the caret does the scrolling; start comes last, so it is the side left in view when
    // the range is wider than the field.
    edit()->setCursorPosition(end);
    edit()->setCursorPosition(start);
  }

  // The whole text is one run of the field's one format.
  QString attributes(int offset, int* start, int* end) const override {
    const int length = characterCount();
    // An offset equal to the length still belongs to the run: for "30000", offset 5 answers 0 to
    // 5, and 6 answers -1 to -1.
    if (offset < 0 || offset > length) {
      *start = *end = -1;
    } else {
      *start = 0;
      *end = length;
    }
    return QString();
  }

  void deleteText(int start, int end) override {
    // Edits a copy of the text and sets it whole; 1 to 3 removes two characters.
    edit()->setText(edit()->text().remove(start, end - start));
  }
  void insertText(int offset, const QString& text) override {
    edit()->setText(edit()->text().insert(offset, text));
  }
  void replaceText(int start, int end, const QString& text) override {
    edit()->setText(edit()->text().replace(start, end - start, text));
  }

 private:
  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

}  // namespace

QAccessibleInterface* NewEditAccessible(QLineEdit* edit) { return new EditAccessible(edit); }

}  // namespace toolkit
