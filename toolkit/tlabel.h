// A line of static text painted on its form, sized to its caption.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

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
  // What the bounds were last measured for.
  bool measured_ = false;
  QFont measuredFont_;
  QString measuredText_;
};
