// A push button that runs its command on a click, on the space bar, and on
// Enter while it has the focus (Qt's plain push button ignores Enter outside
// a dialog).
#pragma once

#include <QPushButton>

#include "toolkit/controlsettings.h"

class TButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QVariant ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(QVariant FontName READ FontName WRITE SetFontName)
  Q_PROPERTY(QVariant FontHeight READ FontHeight WRITE SetFontHeight)
  Q_PROPERTY(QVariant FontColor READ FontColor WRITE SetFontColor)
  // The name of the form's method that a click runs.
  Q_PROPERTY(QVariant OnClick READ OnClick WRITE SetOnClick)

 public:
  explicit TButton(QWidget* parent = nullptr);

  // The layout's font settings of this control (see controlsettings.h).
  QVariant ParentFont() const { return font_.parentFont; }
  QVariant FontName() const { return font_.name; }
  QVariant FontHeight() const { return font_.height; }
  QVariant FontColor() const { return font_.colour; }
  void SetParentFont(const QVariant& value) { Take(font_.parentFont, "ParentFont", value); }
  void SetFontName(const QVariant& value) { Take(font_.name, "FontName", value); }
  void SetFontHeight(const QVariant& value) { Take(font_.height, "FontHeight", value); }
  void SetFontColor(const QVariant& value) { Take(font_.colour, "FontColor", value); }
  QVariant OnClick() const { return onClick_; }
  void SetOnClick(const QVariant& value) { Take(onClick_, "OnClick", value); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Take(QVariant& setting, const char* name, const QVariant& value) {
    setting = value;
    toolkit::HandToForm(this, name, value);
  }

  toolkit::ControlFont font_;
  QVariant onClick_;
};
