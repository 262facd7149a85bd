/*
 * Gives a control its own font and text colour, run again after each setter so that the settings
 * may arrive in any order.
 */
#include "toolkit/controlfont.h"

#include <QPalette>
#include <QWidget>

#include "toolkit/text/font.h"

namespace toolkit {

void ApplyControlFont(QWidget* control, const ControlFont& font) {
  // A colour set first waits here too.
  if (font.parentFont || font.name.isEmpty() || font.height == 0) return;
  control->setFont(LayoutFont(font.name, font.height));  // no change, no work
  if (font.colour.isValid() && control->palette().color(QPalette::WindowText) != font.colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, font.colour);
    control->setPalette(palette);
  }
}

}  // namespace toolkit
