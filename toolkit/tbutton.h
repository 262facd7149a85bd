// A push button that runs its command on a click, on the space bar, and on
// Enter while it has the focus (Qt's plain push button ignores Enter outside
// a dialog).
#pragma once

#include <QPushButton>

class TButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TButton(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
