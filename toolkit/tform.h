// A window built from a stored layout.
//
// The derived form builds its controls from its layout (a Designer .ui file)
// and then calls Loaded(), which completes what the layout stores as data:
// the window colour and the pixel fonts, each button's OnClick bound by name
// to the form's method of that name, the adaptation of the layout to the
// screen, and the automatic sizes of labels and entry fields. Closing the
// application's main form ends the application.
#pragma once

#include <QWidget>

#include "base/exception.h"

// A stored layout that cannot be read, such as an OnClick naming no method.
class EReadError : public Exception {
 public:
  explicit EReadError(std::string message);
  const char* ClassName() const noexcept override { return "EReadError"; }
};

class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* parent = nullptr);

  // Asks the form to close; for the main form this ends the application.
  void Close() { close(); }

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

  bool loaded_ = false;
};
