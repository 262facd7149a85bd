// Runs a command that is expected to show a modal message box, records what
// the box showed, and closes it the way a user would.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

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

enum class CloseBoxBy { ClickOk, PressEnter, PressEscape };

inline SeenBox RunExpectingBox(const std::function<void()>& command,
                               CloseBoxBy closeBy = CloseBoxBy::ClickOk,
                               const std::function<void(QMessageBox*)>& whileShown = {}) {
  SeenBox seen;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll.stop();
    seen.shown = true;
    seen.title = box->windowTitle();
    const auto* failureBox = qobject_cast<toolkit::FailureBox*>(box);
    seen.text = failureBox != nullptr ? failureBox->GivenText() : box->text();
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
  poll.start();
  command();
  return seen;
}
