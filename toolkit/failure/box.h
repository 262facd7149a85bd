// The modal box that reports a failure: caption, error icon, one OK, the text
// shown as plain text and laid out left to right whatever it quotes. The box
// takes the failure as raised and applies both rules of its text (texts.h):
// the period, and the marks that lay it out. Ctrl+C
// copies the whole box as text, as the desktop's own message boxes do, so a
// user can paste what it said, with the text exactly as it was given. A key
// that was already held when the box opened (the Enter that pressed the
// command) does not close it by its auto-repeat: only a fresh press does.
#pragma once

#include <QMessageBox>
#include <exception>

namespace toolkit {

class FailureBox : public QMessageBox {
  Q_OBJECT

 public:
  // A failure's message, as raised: the box adds its period.
  FailureBox(const QString& caption, const QString& message, QWidget* owner);
  // The last-resort box for a failure that escaped before the window ran.
  explicit FailureBox(const std::exception& escaped);

  // The box as the clipboard gets it, with the text as it reads, without
  // the marks that lay it out.
  QString CopyText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FailureBox(const QString& caption, QWidget* owner, const QString& text);

  QString givenText_;
  struct {
    int key = 0;
    quint64 timestamp = 0;
  } lastRelease_;
};

}  // namespace toolkit
