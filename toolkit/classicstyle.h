// The classic look the layouts are drawn for: 3D edges and grey buttons.
//
// Qt's Windows style paints the inner light line of a sunken field edge in
// the window's colour. The edges of fields and buttons belong to the
// system's 3D colours instead, whatever colour a form is painted, so a green
// form keeps grey-and-white field edges.
#pragma once

#include <QProxyStyle>

namespace toolkit {

class ClassicStyle : public QProxyStyle {
 public:
  ClassicStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace toolkit
