#include "toolkit/failurebox.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace toolkit {

namespace {

// Up to this length a message fits a box on any screen; a longer one (a
// pasted page of text quoted in full) is shown in a scrolling pane instead
// of a label that would run off the screen.
constexpr qsizetype kLongestLabelText = 1000;

// The pane takes the place of the box's own text label, which Qt names
// "qt_msgbox_label" (a name of Qt's, not a promise of its API). Should a Qt
// release rename it, the long text would stay in the label: the robustness
// test of the longest amount then fails, as it reads the text from the pane.
void ShowInScrollingPane(QMessageBox* box, const QString& text) {
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (grid == nullptr || label == nullptr) return;
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);

  auto* pane = new QPlainTextEdit(box);
  pane->setObjectName(QStringLiteral("failure_text"));
  pane->setReadOnly(true);
  pane->setPlainText(text);
  pane->setWordWrapMode(QTextOption::WrapAnywhere);
  pane->setFocusPolicy(Qt::ClickFocus);  // Enter keeps reaching OK
  pane->setMinimumSize(480, 200);
  pane->setMaximumHeight(400);
  label->hide();
  grid->addWidget(pane, row, column, rowSpan, columnSpan);
}

}  // namespace

FailureBox::FailureBox(const QString& caption, const QString& text, QWidget* owner)
    : QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner) {
  // What the user typed is quoted as typed, never read as markup.
  setTextFormat(Qt::PlainText);
  setWindowModality(Qt::ApplicationModal);
  if (text.size() > kLongestLabelText) ShowInScrollingPane(this, text);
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
