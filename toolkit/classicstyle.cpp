/*
 * Changes two things in its base style, the light line of sunken frames and the reuse of one
 * Critical icon, and hands every other case on with its arguments unchanged.
 */
#include "toolkit/classicstyle.h"

#include <QStyleFactory>
#include <QStyleOptionFrame>

namespace toolkit {

// The proxy owns the base style created here.
ClassicStyle::ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

void ClassicStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  const bool sunkenFrame =
      (element == PE_Frame || element == PE_FrameLineEdit) && (option->state & State_Sunken) != 0;
  // An option of another type casts to null and takes the plain path below.
  if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
      sunkenFrame && frame != nullptr) {
    // The base style takes the inner light line from the window colour;
    // hand it the 3D face colour in its place.
    QStyleOptionFrame edge(*frame);
    edge.palette.setBrush(QPalette::Window, frame->palette.button());
    QProxyStyle::drawPrimitive(element, &edge, painter, widget);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QIcon ClassicStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                 const QWidget* widget) const {
  if (which != SP_MessageBoxCritical) return QProxyStyle::standardIcon(which, option, widget);
  // Filled at the first request, with that call's option and widget; a null icon is asked for
  // again.
  if (critical_.isNull()) critical_ = QProxyStyle::standardIcon(which, option, widget);
  return critical_;
}

}  // namespace toolkit
