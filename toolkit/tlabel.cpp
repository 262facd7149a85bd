#include "toolkit/tlabel.h"

#include <QFontMetricsF>

#include "toolkit/text/textmetrics.h"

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
  // The caption's advance as the label's painter lays it out, in the font
  // resolved for the label's screen.
  const QFontMetricsF metrics(font(), this);
  resize(qRound(metrics.horizontalAdvance(text())), toolkit::LineHeight(font()));
}

// Its meta-object code, compiled here rather than in a file of its own that
// would parse the same Qt headers again.
#include "moc_tlabel.cpp"
