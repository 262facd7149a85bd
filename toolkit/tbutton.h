// A push button that runs its command on a click, on the space bar, and on
// Enter while it has the focus (Qt's plain push button ignores Enter outside
// a dialog).
#pragma once

#include <QPushButton>
#include <QString>

#include "toolkit/controlfont.h"

class TButton : public QPushButton, public toolkit::ControlFontSettings<TButton> {
  Q_OBJECT
  // The layout's font settings (see controlsettings.h).
  TOOLKIT_CONTROL_FONT_PROPERTIES
  // The name of the form's method that a click runs.
  Q_PROPERTY(QString OnClick READ OnClick WRITE setOnClick)

 public:
  explicit TButton(QWidget* parent = nullptr);

  QString OnClick() const { return onClick_; }
  void setOnClick(const QString& handler) { onClick_ = handler; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString onClick_;
};
