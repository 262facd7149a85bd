// The modal box that reports a failure: caption, error icon, one OK, the text
// shown as plain text and laid out left to right whatever it quotes. Ctrl+C
// copies the whole box as text, as the desktop's own message boxes do, so a
// user can paste what it said, with the text exactly as it was given. A key
// that was already held when the box opened (the Enter that pressed the
// command) does not close it by its auto-repeat: only a fresh press does.
#pragma once

#include <QMessageBox>

namespace toolkit {

class FailureBox : public QMessageBox {
  Q_OBJECT

 public:
  FailureBox(const QString& caption, const QString& text, QWidget* owner);

  // The text as it was given, without the marks that lay it out.
  QString GivenText() const { return givenText_; }
  // The box as the clipboard gets it.
  QString CopyText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString givenText_;
  struct {
    int key = 0;
    quint64 timestamp = 0;
  } lastRelease_;
};

}  // namespace toolkit
