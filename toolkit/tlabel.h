// A line of static text painted on its form, sized to its caption.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QTextLayout>

#include "toolkit/controlsettings.h"

class TLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QVariant ParentFont READ ParentFont WRITE SetParentFont)
  Q_PROPERTY(QVariant FontName READ FontName WRITE SetFontName)
  Q_PROPERTY(QVariant FontHeight READ FontHeight WRITE SetFontHeight)
  Q_PROPERTY(QVariant FontColor READ FontColor WRITE SetFontColor)

 public:
  explicit TLabel(QWidget* parent = nullptr);

  // The layout's font settings of this control (see controlsettings.h).
  QVariant ParentFont() const { return font_.parentFont; }
  QVariant FontName() const { return font_.name; }
  QVariant FontHeight() const { return font_.height; }
  QVariant FontColor() const { return font_.colour; }
  void SetParentFont(const QVariant& value) { Take(font_.parentFont, "ParentFont", value); }
  void SetFontName(const QVariant& value) { Take(font_.name, "FontName", value); }
  void SetFontHeight(const QVariant& value) { Take(font_.height, "FontHeight", value); }
  void SetFontColor(const QVariant& value) { Take(font_.colour, "FontColor", value); }

  // Takes the width and height of the caption in the label's font, keeping
  // the left and top edges.
  void AdjustBounds();

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Take(QVariant& setting, const char* name, const QVariant& value) {
    setting = value;
    toolkit::HandToForm(this, name, value);
  }

  toolkit::ControlFont font_;

  bool CaptionIsMeasured() const;
  bool CanPaintMeasured() const;

  // The caption as last measured, shaped: painting it again would shape it
  // a second time.
  bool measured_ = false;
  QFont measuredFont_;
  QTextLayout caption_;
};
