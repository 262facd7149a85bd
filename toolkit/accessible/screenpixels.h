// Places on the screen in the screen's own pixels, for assistive technology.
//
// Qt's accessibility bridge hands on the places its interfaces give, which
// are in Qt's device-independent pixels: at a scale factor of 2 a window of
// 1136x1458 on the screen is reported as 568x729, at half its place, and a
// magnifier following the focus looks at the wrong part of the screen. The
// interfaces the toolkit installs give screen pixels instead.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace toolkit {

// A rectangle in global device-independent pixels of `widget`'s screen, in
// that screen's pixels; and a point back.
QRect ToScreenPixels(const QWidget* widget, const QRect& rect);
QPoint FromScreenPixels(const QWidget* widget, const QPoint& point);

}  // namespace toolkit
