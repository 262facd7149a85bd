// The classic look the layouts are drawn for: 3D edges and grey buttons.
//
// Qt's Windows style paints the inner light line of a sunken field edge in
// the window's colour. The edges of fields and buttons belong to the
// system's 3D colours instead, whatever colour a form is painted, so a green
// form keeps grey-and-white field edges.
//
// Every failure box asks the style for its Critical icon. Each new icon is a
// new entry in Qt's picture cache (Qt 6.8 keeps them there up to the cache's
// 10 MiB, a few kilobytes a box); the style makes the icon once and hands
// the same one to every box.
#pragma once

#include <QIcon>
#include <QProxyStyle>

namespace toolkit {

class ClassicStyle : public QProxyStyle {
 public:
  ClassicStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

 private:
  mutable QIcon critical_;
};

}  // namespace toolkit
