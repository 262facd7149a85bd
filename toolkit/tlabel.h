// A line of static text painted on its form, sized to its caption.
#pragma once

#include <QLabel>

#include "toolkit/controlfont.h"

class TLabel : public QLabel, public toolkit::ControlFontSettings<TLabel> {
  Q_OBJECT
  // The layout's font settings (see controlsettings.h).
  TOOLKIT_CONTROL_FONT_PROPERTIES

 public:
  explicit TLabel(QWidget* parent = nullptr);

  // Takes the width and height of the caption in the label's font, keeping
  // the left and top edges. The form asks for it once its layout is complete
  // and whenever it changes the label's font.
  void AdjustBounds();
};
