// A single-line entry field.
//
// It selects its whole text whenever it takes the focus other than by a mouse
// press, shows no selection while it does not have the focus, and changes its
// text only when the new text differs, so setting the same text again keeps
// the caret and the selection where they are. Up and Down move the caret as
// Left and Right do, as a single line has no line above or below.
#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>

#include "toolkit/controlsettings.h"

class TEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QVariant ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(QVariant FontName READ FontName WRITE SetFontName)
  Q_PROPERTY(QVariant FontHeight READ FontHeight WRITE SetFontHeight)
  Q_PROPERTY(QVariant FontColor READ FontColor WRITE SetFontColor)

 public:
  explicit TEdit(QWidget* parent = nullptr);

  // The layout's font settings of this control (see controlsettings.h).
  QVariant ParentFont() const { return font_.parentFont; }
  QVariant FontName() const { return font_.name; }
  QVariant FontHeight() const { return font_.height; }
  QVariant FontColor() const { return font_.colour; }
  void SetParentFont(const QVariant& value) { Take(font_.parentFont, "ParentFont", value); }
  void SetFontName(const QVariant& value) { Take(font_.name, "FontName", value); }
  void SetFontHeight(const QVariant& value) { Take(font_.height, "FontHeight", value); }
  void SetFontColor(const QVariant& value) { Take(font_.colour, "FontColor", value); }

  // The text as UTF-8 bytes.
  std::string Text() const;
  void SetText(std::string_view utf8);
  void SetText(const QString& text);

  // The height follows the font: its line height plus the 3D edge.
  void AdjustHeight();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Take(QVariant& setting, const char* name, const QVariant& value) {
    setting = value;
    toolkit::HandToForm(this, name, value);
  }

  toolkit::ControlFont font_;
};
