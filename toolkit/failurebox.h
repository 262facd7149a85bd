// The modal box that reports a failure: caption, error icon, one OK, the text
// shown as plain text. Ctrl+C copies the whole box as text, as the desktop's
// own message boxes do, so a user can paste what it said.
#pragma once

#include <QMessageBox>

namespace toolkit {

class FailureBox : public QMessageBox {
  Q_OBJECT

 public:
  FailureBox(const QString& caption, const QString& text, QWidget* owner);

  // The box as the clipboard gets it.
  QString CopyText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace toolkit
