/*
 * Converts between Qt's device-independent pixels and a screen's own by scaling the distance from
 * the screen's top left, which stays fixed; both directions take origin and factor from ScaleOf.
 */
#include "toolkit/accessible/screenpixels.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace toolkit {

namespace {

struct Scale {
  QPoint origin;  // the screen's top left, the same in both kinds of pixel
  qreal factor = 1;
};

// Without a native window or a screen, the default factor of 1 makes both conversions return their
// input unchanged.
Scale ScaleOf(const QWidget* widget) {
  const QWidget* top = widget != nullptr ? widget->window() : nullptr;
  const QWindow* window = top != nullptr ? top->windowHandle() : nullptr;
  if (window == nullptr || window->screen() == nullptr) return {};
  return {window->screen()->geometry().topLeft(), window->devicePixelRatio()};
}

int Scaled(int value, qreal factor) { return static_cast<int>(std::lround(value * factor)); }

}  // namespace

QRect ToScreenPixels(const QWidget* widget, const QRect& rect) {
  const Scale scale = ScaleOf(widget);
  if (scale.factor == 1 || rect.isNull()) return rect;
  const QPoint offset = rect.topLeft() - scale.origin;
  // At factor 2 with origin (1920, 0), the point (2020, 50) becomes (2120, 100): only the offset
  // (100, 50) doubles.
  return QRect(
      scale.origin + QPoint(Scaled(offset.x(), scale.factor), Scaled(offset.y(), scale.factor)),
      QSize(Scaled(rect.width(), scale.factor), Scaled(rect.height(), scale.factor)));
}

QPoint FromScreenPixels(const QWidget* widget, const QPoint& point) {
  const Scale scale = ScaleOf(widget);
  if (scale.factor == 1) return point;
  const QPoint offset = point - scale.origin;
  return scale.origin +
         QPoint(Scaled(offset.x(), 1 / scale.factor), Scaled(offset.y(), 1 / scale.factor));
}

}  // namespace toolkit
