// A line of static text painted on its form, sized to its caption.
#pragma once

#include <QLabel>

class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent = nullptr);

  // Takes the width and height of the caption in the label's font, keeping
  // the left and top edges.
  void AdjustBounds();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QString measuredFor_;
};
