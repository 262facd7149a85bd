// A window built from a stored layout.
//
// The derived form builds its controls from its layout (a Designer .ui file)
// and then calls Loaded(), which completes what the layout stores as data:
// the window colour and the pixel fonts, each button's OnClick bound by name
// to the form's method of that name, the adaptation of the layout to the
// screen, and the automatic sizes of labels and entry fields.
//
// A form knows nothing of the application above it: a command's failure goes
// to the failure handler that the application installs, and a close request
// is first offered to the form's close handler, through which the
// application's main form ends the application instead of closing.
#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QWidget>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "toolkit/controlsettings.h"

// A stored layout that cannot be read, such as an OnClick naming no method.
class EReadError : public Exception {
 public:
  explicit EReadError(std::string message);
  const char* ClassName() const noexcept override { return "EReadError"; }
};

class TForm : public QWidget {
  Q_OBJECT
  // The layout's settings of the form itself, declared for the same reason
  // as a control's (see controlsettings.h).
  Q_PROPERTY(QVariant Color READ Color WRITE SetColor)
  Q_PROPERTY(QVariant FontName READ FontName WRITE SetFontName)
  Q_PROPERTY(QVariant FontHeight READ FontHeight WRITE SetFontHeight)
  Q_PROPERTY(QVariant PixelsPerInch READ PixelsPerInch WRITE SetPixelsPerInch)
  Q_PROPERTY(QVariant TextHeight READ TextHeight WRITE SetTextHeight)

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

  QVariant Color() const { return own_.colour; }
  QVariant FontName() const { return own_.fontName; }
  QVariant FontHeight() const { return own_.fontHeight; }
  QVariant PixelsPerInch() const { return own_.pixelsPerInch; }
  QVariant TextHeight() const { return own_.textHeight; }
  void SetColor(const QVariant& value);
  void SetFontName(const QVariant& value);
  void SetFontHeight(const QVariant& value);
  void SetPixelsPerInch(const QVariant& value);
  void SetTextHeight(const QVariant& value);

 protected:
  void Loaded();
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BindHandlers();
  void ApplyColour();
  void ApplyFonts(int pixelsPerInch);
  void ApplyWindowFont(int pixelsPerInch);
  void ApplyOwnFont(QWidget* control);
  void AdaptToScreen(int pixelsPerInch);
  void ApplyAutoSizes();
  void KeepLabelsClear();
  friend void toolkit::HandToForm(QWidget* control, const char* name, const QVariant& value);
  void Take(QObject* object, const char* name, const QVariant& value);
  void Record(QObject* object, const QByteArray& name);
  void RecordDeclared(QObject* control);
  QVariant Setting(const QObject* object, const char* name) const;
  int IntSetting(const QObject* object, const char* name, int fallback) const;
  bool HasOwnFont(const QWidget* control) const;

  struct OwnSettings {
    QVariant colour;
    QVariant fontName;
    QVariant fontHeight;
    QVariant pixelsPerInch;
    QVariant textHeight;
  };

  bool loaded_ = false;
  OwnSettings own_;
  CloseHandler closeHandler_;
  // The layout's own settings of one object, as read. A few per object and
  // a few dozen objects: a search along a list costs less than hashing.
  struct ObjectSettings {
    const QObject* object;
    QList<std::pair<QByteArray, QVariant>> values;
  };
  void Store(const QObject* object, const QByteArray& name, const QVariant& value);
  std::vector<ObjectSettings> settings_;
};
