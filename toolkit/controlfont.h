// The layout settings a control takes beyond Qt's own properties: whether it
// has a font of its own, and that font's name, height and colour.
//
// Each control declares them as typed properties naming the accessors below,
// so that the layout's generated code calls the setters directly. The control
// keeps the settings and sets its font as soon as they name one of its own.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace toolkit {

struct ControlFont {
  bool parentFont = true;  // false: the font below, not the form's
  QString name;
  int height = 0;  // negative: the characters' height in pixels
  QColor colour;   // not valid: the palette's own text colour
};

// Gives `control` the font and text colour of `font` once it names a font of
// its own; until then the control keeps the form's.
void ApplyControlFont(QWidget* control, const ControlFont& font);

// The font settings' properties, for the declaration of each control that
// takes them: moc reads a class's properties from its own declaration only.
// They name the inherited accessors below.
#define TOOLKIT_CONTROL_FONT_PROPERTIES                           \
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE setParentFont) \
  Q_PROPERTY(QString FontName READ FontName WRITE setFontName)    \
  Q_PROPERTY(int FontHeight READ FontHeight WRITE setFontHeight)  \
  Q_PROPERTY(QColor FontColor READ FontColor WRITE setFontColor)

// The font settings' accessors, shared by every control.
template <class Control>
class ControlFontSettings {
 public:
  bool ParentFont() const { return font_.parentFont; }
  QString FontName() const { return font_.name; }
  int FontHeight() const { return font_.height; }
  QColor FontColor() const { return font_.colour; }
  void setParentFont(bool value) { SetAndApply(font_.parentFont, value); }
  void setFontName(const QString& value) { SetAndApply(font_.name, value); }
  void setFontHeight(int value) { SetAndApply(font_.height, value); }
  void setFontColor(const QColor& value) { SetAndApply(font_.colour, value); }

 private:
  template <typename Value>
  void SetAndApply(Value& setting, const Value& value) {
    setting = value;
    ApplyControlFont(static_cast<Control*>(this), font_);
  }

  ControlFont font_;
};

}  // namespace toolkit
