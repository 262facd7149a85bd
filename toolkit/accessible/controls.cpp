#include "toolkit/accessible/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "toolkit/accessible/edit.h"
#include "toolkit/accessible/screenpixels.h"

namespace toolkit {

namespace {

QString WithoutMnemonic(QString text) {
  // "&&" is a shown ampersand; a lone "&" marks the key and is not read.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') text.remove(i, 1);
  }
  return text;
}

// A form: a window, as the desktop knows it (AT-SPI's "frame"). A screen
// reader reads the title of a frame or a dialog when asked for the title;
// Orca 43 finds none in a plain client area (AT-SPI's "filler").
class FormAccessible : public QAccessibleWidget {
 public:
  explicit FormAccessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}
  QRect rect() const override { return ToScreenPixels(widget(), QAccessibleWidget::rect()); }
};

// A label: static text named by its caption, the label of its buddy field.
class LabelAccessible : public QAccessibleWidget {
 public:
  explicit LabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QRect rect() const override { return ToScreenPixels(widget(), QAccessibleWidget::rect()); }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return WithoutMnemonic(label()->text());
    return QAccessibleWidget::text(kind);
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    if ((match & QAccessible::Labelled) && label()->buddy() != nullptr) {
      if (QAccessibleInterface* buddy = QAccessible::queryAccessibleInterface(label()->buddy())) {
        found.append({buddy, QAccessible::Labelled});
      }
    }
    return found;
  }

 private:
  QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

// A push button: named by its caption, pressed by its one action.
class ButtonAccessible : public QAccessibleWidget {
 public:
  explicit ButtonAccessible(QPushButton* button) : QAccessibleWidget(button, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
  }
  QRect rect() const override { return ToScreenPixels(widget(), QAccessibleWidget::rect()); }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      const QString name = QAccessibleWidget::text(kind);
      return name.isEmpty() ? WithoutMnemonic(button()->text()) : name;
    }
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (button()->isDown()) state.pressed = true;
    if (button()->isDefault()) state.defaultButton = true;
    return state;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& action) override {
    if (!widget()->isEnabled()) return;
    if (action == pressAction()) {
      button()->animateClick();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    return QAccessibleWidget::keyBindingsForAction(action);
  }

 private:
  QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

// The toolkit's controls, known by their class names: this layer stands
// below them, and each control class is Qt's own widget beneath.
QAccessibleInterface* ControlFactory(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  if (className == QLatin1String("TEdit")) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) return NewEditAccessible(edit);
  } else if (className == QLatin1String("TButton")) {
    if (auto* button = qobject_cast<QPushButton*>(object)) return new ButtonAccessible(button);
  } else if (className == QLatin1String("TLabel")) {
    if (auto* label = qobject_cast<QLabel*>(object)) return new LabelAccessible(label);
  } else if (object->inherits("TForm")) {
    // The form's own class is the program's, derived from TForm.
    return new FormAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallControlAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(ControlFactory);
    return true;
  }();
  static_cast<void>(installed);
}

}  // namespace toolkit
