#include "toolkit/accessible/announce.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>
#include <QtGlobal>

namespace toolkit {

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void Announce(QWidget* from, const QString& text) {
  if (!QAccessible::isActive()) return;
  QAccessibleAnnouncementEvent event(from, text);
  event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
  QAccessible::updateAccessibility(&event);
}

#else

namespace {

// Before Qt 6.8 there is no announcement; screen readers speak a
// notification that shows itself, by its name, without taking the focus.
// The notification has no widget and paints nothing: it is an accessible
// object under the announcing widget, held by a plain QObject whose end
// also ends the interface (Qt's accessibility cache owns it).
class Notification : public QAccessibleInterface {
 public:
  Notification(QObject* holder, QWidget* from, const QString& text)
      : holder_(holder), from_(from), text_(text) {}

  bool isValid() const override { return holder_ && from_; }
  QObject* object() const override { return holder_; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return from_ ? QAccessible::queryAccessibleInterface(from_) : nullptr;
  }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? text_ : QString();
  }
  void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}
  QRect rect() const override { return QRect(); }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override { return QAccessible::State(); }

 private:
  QPointer<QObject> holder_;
  QPointer<QWidget> from_;
  QString text_;
};

constexpr char kHolderName[] = "toolkit-announcement";

}  // namespace

void Announce(QWidget* from, const QString& text) {
  if (!QAccessible::isActive()) return;
  // A fresh object for every announcement: a screen reader that kept the
  // last one's name could otherwise speak the old text. The previous one
  // stays until now, so that a reader still asking for its name finds it.
  if (QObject* previous = from->findChild<QObject*>(kHolderName, Qt::FindDirectChildrenOnly)) {
    delete previous;
  }
  auto* holder = new QObject(from);
  holder->setObjectName(kHolderName);
  auto* notification = new Notification(holder, from, text);
  QAccessible::registerAccessibleInterface(notification);
  QAccessibleEvent shown(notification, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

#endif

}  // namespace toolkit
