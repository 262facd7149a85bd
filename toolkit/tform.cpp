#include "toolkit/tform.h"
#include "toolkit/controlaccessible.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDynamicPropertyChangeEvent>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPalette>
#include <QtGlobal>
#include <algorithm>

#include "toolkit/controlaccessible.h"
#include "toolkit/fonts.h"
#include "toolkit/tedit.h"
#include "toolkit/textmetrics.h"
#include "toolkit/tlabel.h"
#include "toolkit/tscreen.h"

namespace {

// Settings a layout stores beyond what Qt's own properties cover.
constexpr const char* kColour = "Color";
constexpr const char* kFontName = "FontName";
constexpr const char* kFontHeight = "FontHeight";
constexpr const char* kFontColour = "FontColor";
constexpr const char* kParentFont = "ParentFont";
constexpr const char* kOnClick = "OnClick";
constexpr const char* kPixelsPerInch = "PixelsPerInch";
constexpr const char* kTextHeight = "TextHeight";

constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignTextHeight = 13;
constexpr int kPointsPerInch = 72;
// A label shrunk to keep clear of its neighbours stays readable.
constexpr int kSmallestLabelPixels = 8;

// The settings a font is made from; the others never change one.
bool IsFontSetting(const QByteArray& name) {
  for (const char* setting : {kFontName, kFontHeight, kFontColour, kParentFont, kPixelsPerInch}) {
    if (name == setting) return true;
  }
  return false;
}

bool IsLayoutSetting(const QByteArray& name) {
  return IsFontSetting(name) || name == kColour || name == kOnClick || name == kTextHeight;
}

// A setting's name without a copy of it: names are literals, or the names
// of declared properties, which live as long as the program, and a copy
// would cost an allocation for each setting stored.
QByteArray NameOnly(const char* name) {
  return QByteArray::fromRawData(name, static_cast<qsizetype>(qstrlen(name)));
}

QList<QWidget*> Controls(const QWidget* form) {
  return form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

TForm::FailureHandler& InstalledFailureHandler() {
  static TForm::FailureHandler handler;
  return handler;
}

void HandOnFailure(std::exception_ptr failure) noexcept {
  try {
    if (const TForm::FailureHandler& handler = InstalledFailureHandler()) {
      handler(std::move(failure));
    } else {
      qWarning("A command failed, and nothing is installed to show failures");
    }
  } catch (...) {
    // Nothing may unwind from here into Qt's frames.
  }
}

}  // namespace

[[gnu::noinline]] EReadError::EReadError(std::string message)
    : Exception(std::move(message), __builtin_return_address(0)) {}

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  toolkit::InstallControlAccessibility();
}

void TForm::SetFailureHandler(FailureHandler handler) {
  InstalledFailureHandler() = std::move(handler);
}

void TForm::Loaded() {
  loaded_ = true;
  for (QWidget* control : Controls(this)) control->removeEventFilter(this);
  BindHandlers();
  ApplyColour();
  const int pixelsPerInch = TScreen::PixelsPerInch();
  ApplyFonts(pixelsPerInch);
  AdaptToScreen(pixelsPerInch);
  ApplyAutoSizes();
  KeepLabelsClear();
  settings_ = {};  // nothing reads them once the layout is complete
}

// Each layout setting is read from its object once, as it arrives: reading
// a dynamic property by name first walks every static property of the
// object's class chain.
void TForm::Record(QObject* object, const QByteArray& name) {
  if (IsLayoutSetting(name)) Store(object, name, object->property(name.constData()));
}

// A declared setting comes straight from its setter, with its value; its
// name is one of the literals above or in the controls, so the key needs no
// copy of it.
void TForm::Take(QObject* object, const char* name, const QVariant& value) {
  if (loaded_) return;
  const QByteArray key = NameOnly(name);
  Store(object, key, value);
  if (!IsFontSetting(key)) return;
  if (object == this) {
    ApplyWindowFont(TScreen::PixelsPerInch());
  } else {
    ApplyOwnFont(static_cast<QWidget*>(object));
  }
}

// A control that joins with its settings already made brings the declared
// ones along. While a control is still being built it is only a QWidget, with
// no properties beyond those of QWidget, so this costs nothing then.
void TForm::RecordDeclared(QObject* control) {
  const QMetaObject* type = control->metaObject();
  for (int i = QWidget::staticMetaObject.propertyCount(); i < type->propertyCount(); ++i) {
    const QMetaProperty property = type->property(i);
    const QByteArray name = NameOnly(property.name());
    if (!IsLayoutSetting(name)) continue;
    const QVariant value = property.read(control);
    if (value.isValid()) Store(control, name, value);
  }
}

void TForm::SetColor(const QVariant& value) {
  own_.colour = value;
  Take(this, kColour, value);
}

void TForm::SetFontName(const QVariant& value) {
  own_.fontName = value;
  Take(this, kFontName, value);
}

void TForm::SetFontHeight(const QVariant& value) {
  own_.fontHeight = value;
  Take(this, kFontHeight, value);
}

void TForm::SetPixelsPerInch(const QVariant& value) {
  own_.pixelsPerInch = value;
  Take(this, kPixelsPerInch, value);
}

void TForm::SetTextHeight(const QVariant& value) {
  own_.textHeight = value;
  Take(this, kTextHeight, value);
}

void toolkit::HandToForm(QWidget* control, const char* name, const QVariant& value) {
  if (auto* form = qobject_cast<TForm*>(control->parentWidget())) form->Take(control, name, value);
}

// The object being built is the one whose settings arrive, so the search
// starts at the newest.
void TForm::Store(const QObject* object, const QByteArray& name, const QVariant& value) {
  auto found = std::find_if(settings_.rbegin(), settings_.rend(),
                            [object](const ObjectSettings& own) { return own.object == object; });
  if (found == settings_.rend()) {
    settings_.push_back({object, {}});
    found = settings_.rbegin();
  }
  for (auto& [stored, storedValue] : found->values) {
    if (stored == name) {
      storedValue = value;
      return;
    }
  }
  found->values.emplaceBack(name, value);
}

QVariant TForm::Setting(const QObject* object, const char* name) const {
  for (const ObjectSettings& own : settings_) {
    if (own.object != object) continue;
    for (const auto& [stored, value] : own.values) {
      if (stored == name) return value;
    }
    return {};
  }
  return {};
}

int TForm::IntSetting(const QObject* object, const char* name, int fallback) const {
  const QVariant value = Setting(object, name);
  return value.isValid() ? value.toInt() : fallback;
}

bool TForm::HasOwnFont(const QWidget* control) const {
  const QVariant parentFont = Setting(control, kParentFont);
  return parentFont.isValid() && !parentFont.toBool();
}

void TForm::BindHandlers() {
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    const QString handler = Setting(button, kOnClick).toString();
    if (handler.isEmpty()) continue;
    const QByteArray signature = handler.toLatin1() + "(QObject*)";
    const int index = metaObject()->indexOfMethod(signature.constData());
    if (index < 0) {
      throw EReadError("Error reading " + button->objectName().toStdString() + ".OnClick: " +
                       metaObject()->className() + " has no method " + handler.toStdString());
    }
    const QMetaMethod method = metaObject()->method(index);
    connect(button, &QAbstractButton::clicked, this, [this, method, button] {
      // A command's failure must not unwind through Qt's frames, whose
      // libraries have no unwind tables: it is caught here, at the command's
      // entry, and handed to whoever shows failures.
      try {
        method.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, button));
      } catch (...) {
        HandOnFailure(std::current_exception());
      }
    });
  }
}

void TForm::ApplyColour() {
  const QVariant colour = Setting(this, kColour);
  if (!colour.isValid()) return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colour.value<QColor>());
  setPalette(palette);
  setAutoFillBackground(true);
}

void TForm::ApplyFonts(int pixelsPerInch) {
  ApplyWindowFont(pixelsPerInch);
  for (QWidget* control : Controls(this)) ApplyOwnFont(control);
}

void TForm::ApplyWindowFont(int pixelsPerInch) {
  const QString family = Setting(this, kFontName).toString();
  const QVariant storedHeight = Setting(this, kFontHeight);
  if (family.isEmpty() || !storedHeight.isValid()) return;
  toolkit::EnsureDesktopFont(family);
  int height = storedHeight.toInt();
  const int stored = IntSetting(this, kPixelsPerInch, kDesignPixelsPerInch);
  if (pixelsPerInch != stored) height = toolkit::MulDiv(height, pixelsPerInch, stored);
  setFont(toolkit::FontFromHeight(family, height));  // no change, no work when already set
}

void TForm::ApplyOwnFont(QWidget* control) {
  if (!HasOwnFont(control)) return;
  const QString family = Setting(control, kFontName).toString();
  const QVariant height = Setting(control, kFontHeight);
  if (family.isEmpty() || !height.isValid()) return;
  toolkit::EnsureDesktopFont(family);
  control->setFont(toolkit::FontFromHeight(family, height.toInt()));
  const QVariant colour = Setting(control, kFontColour);
  if (colour.isValid() &&
      control->palette().color(QPalette::WindowText) != colour.value<QColor>()) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour.value<QColor>());
    control->setPalette(palette);
  }
}

// While the layout is being built, fonts are applied as soon as their
// settings arrive: the window's before its controls exist, each control's
// before it is measured, so nothing is measured or laid out twice. Loaded()
// applies them again, which changes nothing then.
bool TForm::event(QEvent* event) {
  if (!loaded_) {
    if (event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) {
        child->installEventFilter(this);
        // A control made elsewhere may bring its settings along.
        RecordDeclared(child);
        for (const QByteArray& name : child->dynamicPropertyNames()) Record(child, name);
      }
    } else if (event->type() == QEvent::DynamicPropertyChange) {
      const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
      Record(this, name);
      if (IsFontSetting(name)) ApplyWindowFont(TScreen::PixelsPerInch());
    }
  }
  return QWidget::event(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  if (!loaded_ && event->type() == QEvent::DynamicPropertyChange && watched->isWidgetType()) {
    const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
    Record(watched, name);
    if (IsFontSetting(name)) ApplyOwnFont(static_cast<QWidget*>(watched));
  }
  return QWidget::eventFilter(watched, event);
}

void TForm::AdaptToScreen(int pixelsPerInch) {
  const int stored = IntSetting(this, kTextHeight, kDesignTextHeight);
  const int measured = toolkit::LineHeight(font());
  if (measured == stored || stored <= 0) return;

  const auto scale = [&](int value) { return toolkit::MulDiv(value, measured, stored); };
  for (QWidget* control : Controls(this)) {
    const QRect bounds = control->geometry();
    const int left = scale(bounds.left());
    const int top = scale(bounds.top());
    control->setGeometry(left, top, scale(bounds.left() + bounds.width()) - left,
                         scale(bounds.top() + bounds.height()) - top);
    if (HasOwnFont(control)) {
      const int height = IntSetting(control, kFontHeight, control->font().pixelSize());
      const int points =
          toolkit::MulDiv(height < 0 ? -height : height, kPointsPerInch, pixelsPerInch);
      const int scaledHeight = toolkit::MulDiv(scale(points), pixelsPerInch, kPointsPerInch);
      control->setFont(toolkit::FontFromHeight(control->font().family(), -scaledHeight));
    }
  }
  resize(scale(width()), scale(height()));
}

void TForm::ApplyAutoSizes() {
  for (QWidget* control : Controls(this)) {
    if (auto* label = qobject_cast<TLabel*>(control)) label->AdjustBounds();
    if (auto* edit = qobject_cast<TEdit*>(control)) edit->AdjustHeight();
  }
}

void TForm::KeepLabelsClear() {
  // With a substitute font a caption can come out wider than the layout
  // planned and run under the next control; shrink it until it fits.
  const QList<QWidget*> controls = Controls(this);
  for (QWidget* control : controls) {
    auto* label = qobject_cast<TLabel*>(control);
    if (label == nullptr) continue;
    const auto overlaps = [&] {
      for (const QWidget* other : controls) {
        if (other != label && other->geometry().intersects(label->geometry())) return true;
      }
      return false;
    };
    while (overlaps() && label->font().pixelSize() > kSmallestLabelPixels) {
      QFont smaller = label->font();
      smaller.setPixelSize(smaller.pixelSize() - 1);
      label->setFont(smaller);  // the label resizes itself on a font change
    }
  }
}

void TForm::closeEvent(QCloseEvent* event) {
  if (closeHandler_ && closeHandler_()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}
