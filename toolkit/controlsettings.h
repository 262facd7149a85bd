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

}  // namespace toolkit
