// A window built from a stored layout.
//
// The derived form builds its controls from its layout (a Designer .ui file),
// whose settings each object applies as it takes them (the window's colour
// and font here, a control's font in the control), and then calls Loaded(),
// which completes what the layout stores as data: each button's OnClick bound
// by name to the form's method of that name, the adaptation of the layout to
// the screen, and the automatic sizes of labels and entry fields.
//
// A form knows nothing of the application above it: a command's failure goes
// to the failure handler that the application installs, and a close request
// is first offered to the form's close handler, through which the
// application's main form ends the application instead of closing.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <utility>

#include "base/exception.h"

// A stored layout that cannot be read, such as an OnClick naming no method.
class EReadError : public Exception {
 public:
  explicit EReadError(std::string message);
  const char* ClassName() const noexcept override { return "EReadError"; }
};

class TForm : public QWidget {
  Q_OBJECT
  // The layout's settings of the window itself: its colour, its font, and
  // the screen the layout was made on (its pixels per inch and the line
  // height of the window's font there).
  Q_PROPERTY(QColor Color READ Color WRITE setColor)
  Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
  Q_PROPERTY(int FontHeight READ FontHeight WRITE setFontHeight)
  Q_PROPERTY(int PixelsPerInch READ PixelsPerInch WRITE setPixelsPerInch)
  Q_PROPERTY(int TextHeight READ TextHeight WRITE setTextHeight)

 public:
  // Takes a failure that escaped one of a form's commands; must not throw.
  using FailureHandler = std::function<void(std::exception_ptr)>;
  // Answers a close request; returning true takes the request over, and the
  // form stays on screen.
  using CloseHandler = std::function<bool()>;

  explicit TForm(QWidget* parent = nullptr);

  // One for every form of the process, as failures have one display.
  static void SetFailureHandler(FailureHandler handler);
  void SetCloseHandler(CloseHandler handler) { closeHandler_ = std::move(handler); }

  // Asks the form to close, as the title bar's close box does.
  void Close() { close(); }

  QColor Color() const { return colour_; }
  QString FontName() const { return fontName_; }
  int FontHeight() const { return fontHeight_; }
  int PixelsPerInch() const { return pixelsPerInch_; }
  int TextHeight() const { return textHeight_; }
  void setColor(const QColor& colour);
  void setFontName(const QString& name);
  void setFontHeight(int height);
  void setPixelsPerInch(int pixelsPerInch);
  void setTextHeight(int height) { textHeight_ = height; }

 protected:
  void Loaded();
  void closeEvent(QCloseEvent* event) override;

 private:
  void BindHandlers();
  void ApplyWindowFont();
  void AdaptToScreen();
  void ApplyAutoSizes();
  void KeepLabelsClear();

  QColor colour_;
  QString fontName_;
  int fontHeight_ = 0;
  int pixelsPerInch_;
  int textHeight_;
  CloseHandler closeHandler_;
};
