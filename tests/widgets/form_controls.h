// A form's controls, found by the names its layout gives them, as a screen
// reader or a user's tool finds them: the window keeps its layout to itself.
#pragma once

#include <QString>
#include <QWidget>

#include "toolkit/tbutton.h"
#include "toolkit/tedit.h"
#include "toolkit/tlabel.h"

template <class Control>
Control* Find(const QWidget* form, const QString& name) {
  auto* control = form->findChild<Control*>(name, Qt::FindDirectChildrenOnly);
  if (control == nullptr) qFatal("no control %s", qPrintable(name));
  return control;
}

inline TEdit* EditOf(const QWidget* form, int n) {
  return Find<TEdit>(form, QStringLiteral("Edit%1").arg(n));
}

inline TButton* ButtonOf(const QWidget* form, int n) {
  return Find<TButton>(form, QStringLiteral("Button%1").arg(n));
}

inline TLabel* LabelOf(const QWidget* form, int n) {
  return Find<TLabel>(form, QStringLiteral("Label%1").arg(n));
}
