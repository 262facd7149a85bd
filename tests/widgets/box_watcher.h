// The one way the tests meet the message boxes a command shows: a watcher
// that hands each box to the test as soon as the box's own loop runs, and,
// built on it, a command run that expects one box, records what it showed
// and closes it the way a user would.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

#include "toolkit/failure/box.h"

struct SeenBox {
  bool shown = false;
  QString title;
  QString text;  // as given to the box, without the marks that lay it out
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
  QStringList buttonTexts;
  Qt::TextFormat format = Qt::AutoText;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* owner = nullptr;
};

// The text of a failure box as it reads, without the marks that lay it
// out: what its Ctrl+C copies between the caption and the OK.
inline QString CopiedText(const QString& copy, const QString& title) {
  const QString rule = QStringLiteral("---------------------------\n");
  const QString head = rule + title + QLatin1Char('\n') + rule;
  const QString tail = QLatin1Char('\n') + rule + QStringLiteral("OK\n") + rule;
  if (!copy.startsWith(head) || !copy.endsWith(tail) || copy.size() < head.size() + tail.size()) {
    return copy;  // not the box's own copy: the comparison that follows fails
  }
  return copy.mid(head.size(), copy.size() - head.size() - tail.size());
}

// While it lives, hands every message box that shows to `onBox`, once the
// box's own loop runs; `onBox` closes it.
class BoxWatcher : public QObject {
 public:
  explicit BoxWatcher(std::function<void(QMessageBox*)> onBox) : onBox_(std::move(onBox)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr && box->isVisible()) onBox_(box);
    });
    timer_.start();
  }

 private:
  std::function<void(QMessageBox*)> onBox_;
  QTimer timer_;
};

enum class CloseBoxBy { ClickOk, PressEnter, PressEscape };

inline SeenBox RunExpectingBox(const std::function<void()>& command,
                               CloseBoxBy closeBy = CloseBoxBy::ClickOk,
                               const std::function<void(QMessageBox*)>& whileShown = {}) {
  SeenBox seen;
  const BoxWatcher watcher([&](QMessageBox* box) {
    if (seen.shown) return;  // the one box expected is recorded and closed already
    seen.shown = true;
    seen.title = box->windowTitle();
    const auto* failureBox = qobject_cast<toolkit::FailureBox*>(box);
    seen.text =
        failureBox != nullptr ? CopiedText(failureBox->CopyText(), seen.title) : box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << box->standardButton(button);
      seen.buttonTexts << button->text();
    }
    seen.format = box->textFormat();
    seen.modality = box->windowModality();
    seen.owner = box->parentWidget();
    if (whileShown) whileShown(box);
    switch (closeBy) {
      case CloseBoxBy::ClickOk:
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        break;
      case CloseBoxBy::PressEnter:
        QTest::keyClick(box, Qt::Key_Return);
        break;
      case CloseBoxBy::PressEscape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    }
  });
  command();
  return seen;
}
