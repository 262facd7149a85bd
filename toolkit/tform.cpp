#include "toolkit/tform.h"

#include <QCloseEvent>
#include <QMetaMethod>
#include <QPalette>

#include "toolkit/tbutton.h"
#include "toolkit/tedit.h"
#include "toolkit/text/font.h"
#include "toolkit/text/pixelsperinch.h"
#include "toolkit/text/textmetrics.h"
#include "toolkit/tlabel.h"

namespace {

constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignTextHeight = 13;
constexpr int kPointsPerInch = 72;
// A label shrunk to keep clear of its neighbours stays readable.
constexpr int kSmallestLabelPixels = 8;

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

TForm::TForm(QWidget* parent)
    : QWidget(parent, Qt::Window),
      pixelsPerInch_(kDesignPixelsPerInch),
      textHeight_(kDesignTextHeight) {}

void TForm::SetFailureHandler(FailureHandler handler) {
  InstalledFailureHandler() = std::move(handler);
}

void TForm::Loaded() {
  BindHandlers();
  AdaptToScreen();
  ApplyAutoSizes();
  KeepLabelsClear();
}

void TForm::setColor(const QColor& colour) {
  colour_ = colour;
  if (!colour_.isValid()) return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colour_);
  setPalette(palette);
  setAutoFillBackground(true);
}

// The window's font is set as soon as its settings arrive, before the
// layout makes the controls, which then take it as they are made.
void TForm::setFontName(const QString& name) {
  fontName_ = name;
  ApplyWindowFont();
}

void TForm::setFontHeight(int height) {
  fontHeight_ = height;
  ApplyWindowFont();
}

void TForm::setPixelsPerInch(int pixelsPerInch) {
  pixelsPerInch_ = pixelsPerInch;
  ApplyWindowFont();
}

void TForm::ApplyWindowFont() {
  if (fontName_.isEmpty() || fontHeight_ == 0 || pixelsPerInch_ <= 0) return;
  const int screen = toolkit::ScreenPixelsPerInch();
  const int height =
      screen == pixelsPerInch_ ? fontHeight_ : toolkit::MulDiv(fontHeight_, screen, pixelsPerInch_);
  setFont(toolkit::LayoutFont(fontName_, height));  // no change, no work when already set
}

void TForm::BindHandlers() {
  for (TButton* button : findChildren<TButton*>()) {
    const QString handler = button->OnClick();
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

void TForm::AdaptToScreen() {
  const int measured = toolkit::LineHeight(font());
  if (measured == textHeight_ || textHeight_ <= 0) return;

  const int pixelsPerInch = toolkit::ScreenPixelsPerInch();
  const auto scale = [&](int value) { return toolkit::MulDiv(value, measured, textHeight_); };
  for (QWidget* control : Controls(this)) {
    const QRect bounds = control->geometry();
    const int left = scale(bounds.left());
    const int top = scale(bounds.top());
    control->setGeometry(left, top, scale(bounds.left() + bounds.width()) - left,
                         scale(bounds.top() + bounds.height()) - top);
    // A control with a font of its own (see controlsettings.h) scales it in
    // points, as the layout's text grew; the others follow the window's.
    if (control->testAttribute(Qt::WA_SetFont)) {
      const int points =
          toolkit::MulDiv(control->font().pixelSize(), kPointsPerInch, pixelsPerInch);
      const int scaledHeight = toolkit::MulDiv(scale(points), pixelsPerInch, kPointsPerInch);
      control->setFont(toolkit::LayoutFont(control->font().family(), -scaledHeight));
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
      label->setFont(smaller);
      label->AdjustBounds();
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

// Its meta-object code, compiled here rather than in a file of its own that
// would parse the same Qt headers again.
#include "moc_tform.cpp"
