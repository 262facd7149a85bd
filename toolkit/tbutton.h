// A push button that runs its command on a click, on the space bar, and on
// Enter while it has the focus (Qt's plain push button ignores Enter outside
// a dialog).
#pragma once

#include <QPushButton>

#include "toolkit/controlsettings.h"

class TButton : public QPushButton, public toolkit::ControlFontSettings<TButton> {
  Q_OBJECT
  // The layout's font settings (see controlsettings.h).
  Q_PROPERTY(QVariant ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(QVariant FontName READ FontName WRITE SetFontName)
  Q_PROPERTY(QVariant FontHeight READ FontHeight WRITE SetFontHeight)
  Q_PROPERTY(QVariant FontColor READ FontColor WRITE SetFontColor)
  // The name of the form's method that a click runs.
  Q_PROPERTY(QVariant OnClick READ OnClick WRITE SetOnClick)

 public:
  explicit TButton(QWidget* parent = nullptr);

  QVariant OnClick() const { return onClick_; }
  void SetOnClick(const QVariant& value) { Take(onClick_, "OnClick", value); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QVariant onClick_;
};
