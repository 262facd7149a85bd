#include "toolkit/tedit.h"

#include <QEvent>
#include <QFocusEvent>

#include "toolkit/textmetrics.h"

namespace {

// The sunken edge takes four pixels above and four below the text line.
constexpr int kEdgeHeight = 8;

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setFrame(true);
  // Qt clears the selection when the focus moves to another control; while
  // the window is inactive it keeps it, so hide it by painting it like text.
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight,
                   colours.color(QPalette::Inactive, QPalette::Base));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   colours.color(QPalette::Inactive, QPalette::Text));
  setPalette(colours);
}

std::string TEdit::Text() const { return text().toStdString(); }

void TEdit::SetText(std::string_view utf8) {
  SetText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void TEdit::SetText(const QString& newText) {
  if (text() != newText) setText(newText);
}

void TEdit::AdjustHeight() { resize(width(), toolkit::LineHeight(font()) + kEdgeHeight); }

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A click places the caret where the user pointed; any other way in
  // (Tab, arrows from a button, the window coming back) selects everything,
  // so typing replaces the old amount.
  if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason) {
    selectAll();
  }
}

void TEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) AdjustHeight();
}
