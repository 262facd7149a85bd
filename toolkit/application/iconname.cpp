#include "toolkit/application/iconname.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QStringEncoder>
#include <QWidget>
#include <QWindow>

#include "toolkit/editing/xselection.h"

namespace toolkit {

namespace {

// Asked of the X server at each call, which is once per window and title;
// a failed request leaves the type unset.
xcb_atom_t Utf8StringAtom(xcb_connection_t* connection) {
  static const char kName[] = "UTF8_STRING";
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}

// Writes one of the classic text properties of a window whose native window
// exists. They are Latin-1 text; a text beyond Latin-1 is given in UTF-8 and
// typed as such, as X11 desktops read it.
void SetClassicText(QWidget* window, xcb_atom_t property, const QString& text) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  QStringEncoder latin1(QStringEncoder::Latin1);
  QByteArray bytes = latin1.encode(text);
  xcb_atom_t type = XCB_ATOM_STRING;
  if (latin1.hasError()) {
    bytes = text.toUtf8();
    type = Utf8StringAtom(connection);
    if (type == XCB_ATOM_NONE) return;
  }
  // Qt writes its own version through Xlib; the X connection both share
  // sends Xlib's pending requests before this one, so this one stays.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      property, type, 8, static_cast<uint32_t>(bytes.size()), bytes.constData());
  xcb_flush(connection);
}

// Rewrites WM_NAME after Qt has written it: Qt writes it as the native window
// is made and once more just after (with no event to follow either), then
// whenever the title or its modified mark changes. The window being shown
// comes after the first two and before the window manager sees the window;
// the changes are told to the widget after Qt's write.
class ClassicTitleKeeper : public QObject {
 public:
  explicit ClassicTitleKeeper(QWidget* window) : QObject(window) {}

  static void Write(QWidget* window) {
    if (!window->testAttribute(Qt::WA_WState_Created) || window->windowHandle() == nullptr) return;
    // The title as Qt gave it to the window system, without the "[*]" mark.
    SetClassicText(window, XCB_ATOM_WM_NAME, window->windowHandle()->title());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::WindowTitleChange:
      case QEvent::ModifiedChange:
        Write(static_cast<QWidget*>(watched));
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void SetIconName(QWidget* window, const QString& name) {
  window->setWindowIconText(name);
  if (OnX11()) SetClassicText(window, XCB_ATOM_WM_ICON_NAME, name);
}

void KeepClassicTitle(QWidget* window) {
  if (!OnX11() || !window->isWindow()) return;
  window->installEventFilter(new ClassicTitleKeeper(window));
  ClassicTitleKeeper::Write(window);
}

}  // namespace toolkit
