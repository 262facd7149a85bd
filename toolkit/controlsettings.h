// The layout settings a control takes beyond Qt's own properties: whether it
// has a font of its own, and that font's name, height and colour.
//
// The toolkit's controls declare them as properties, so that a layout writes
// each straight into its control. Set as dynamic properties, each would first
// be looked for among every property of the control's class chain and then
// be announced by an event.
#pragma once

#include <QVariant>

class QWidget;

namespace toolkit {

struct ControlFont {
  QVariant parentFont;
  QVariant name;
  QVariant height;
  QVariant colour;
};

// Hands a setting that a control has just taken to the form it sits on,
// which applies it while its layout is being built.
void HandToForm(QWidget* control, const char* name, const QVariant& value);

// The font settings' accessors, shared by every control. Each control still
// declares the four Q_PROPERTY lines itself, as moc reads only the class's
// own declaration; they name these inherited functions.
template <class Control>
class ControlFontSettings {
 public:
  QVariant ParentFont() const { return font_.parentFont; }
  QVariant FontName() const { return font_.name; }
  QVariant FontHeight() const { return font_.height; }
  QVariant FontColor() const { return font_.colour; }
  void SetParentFont(const QVariant& value) { Take(font_.parentFont, "ParentFont", value); }
  void SetFontName(const QVariant& value) { Take(font_.name, "FontName", value); }
  void SetFontHeight(const QVariant& value) { Take(font_.height, "FontHeight", value); }
  void SetFontColor(const QVariant& value) { Take(font_.colour, "FontColor", value); }

 protected:
  // Keeps a setting and hands it to the form.
  void Take(QVariant& setting, const char* name, const QVariant& value) {
    setting = value;
    HandToForm(static_cast<Control*>(this), name, value);
  }

 private:
  ControlFont font_;
};

}  // namespace toolkit
