#include "toolkit/tlabel.h"

#include <QEvent>
#include <QFontMetrics>

#include "toolkit/textmetrics.h"

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  // A caption is shown as typed; it never takes focus and never wraps.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
  setMargin(0);
  setIndent(0);
}

void TLabel::AdjustBounds() {
  // Measuring shapes the caption; skip it when neither caption nor font moved.
  if (measured_ && measuredFont_ == font() && measuredText_ == text()) return;
  measured_ = true;
  measuredFont_ = font();
  measuredText_ = text();
  const QFontMetrics metrics(font());
  resize(metrics.horizontalAdvance(text()), toolkit::LineHeight(font()));
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) AdjustBounds();
}
