#include "toolkit/tlabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLine>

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

bool TLabel::CaptionIsMeasured() const {
  return measured_ && measuredFont_ == font() && caption_.text() == text();
}

void TLabel::AdjustBounds() {
  // Measuring shapes the caption; skip it when neither caption nor font moved.
  if (CaptionIsMeasured()) return;
  measured_ = true;
  measuredFont_ = font();
  // Laid out as QPainter::drawText lays out one unwrapped line, in the font
  // as the label's painter has it, so that the paint can use it as it is.
  caption_.setText(text());
  caption_.setFont(QFont(font(), this));
  caption_.setCacheEnabled(true);
  caption_.beginLayout();
  QTextLine line = caption_.createLine();
  line.setLineWidth(0x01000000);
  caption_.endLayout();
  resize(qRound(line.naturalTextWidth()), toolkit::LineHeight(font()));
}

// Only the plain case, the one every caption of a layout is: anything else
// (a mnemonic, a tab or line break, another alignment or direction, a grey
// disabled caption, a picture) is left to QLabel.
bool TLabel::CanPaintMeasured() const {
  if (!CaptionIsMeasured() || !isEnabled() || textFormat() != Qt::PlainText) return false;
  if (alignment() != (Qt::AlignLeft | Qt::AlignTop) || layoutDirection() != Qt::LeftToRight) {
    return false;
  }
  if (contentsRect() != rect() || indent() != 0) return false;
  if (!pixmap().isNull() || !picture().isNull() || movie() != nullptr) return false;
  const QString caption = text();
  return !caption.contains(u'&') && !caption.contains(u'\t') && !caption.contains(u'\n');
}

void TLabel::paintEvent(QPaintEvent* event) {
  if (!CanPaintMeasured()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // As the style draws an item's text, in the text role's brush. The label
  // is all contents, so the painter's own clip is the caption's.
  painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
  caption_.draw(&painter, QPointF(0, 0));
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) AdjustBounds();
}
