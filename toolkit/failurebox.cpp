#include "toolkit/failurebox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace toolkit {

FailureBox::FailureBox(const QString& caption, const QString& text, QWidget* owner)
    : QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner) {
  // What the user typed is quoted as typed, never read as markup.
  setTextFormat(Qt::PlainText);
  setWindowModality(Qt::ApplicationModal);
}

QString FailureBox::CopyText() const {
  const QString rule = QStringLiteral("---------------------------\n");
  return rule + windowTitle() + QLatin1Char('\n') + rule + text() + QLatin1Char('\n') + rule +
         QStringLiteral("OK\n") + rule;
}

void FailureBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(CopyText());
    event->accept();
    return;
  }
  QMessageBox::keyPressEvent(event);
}

}  // namespace toolkit
