#include "toolkit/application/iconname.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QStringEncoder>
#include <QWidget>

namespace toolkit {

namespace {

// Asked of the X server at each call, which is once per window; a failed
// request leaves the type unset.
xcb_atom_t Utf8StringAtom(xcb_connection_t* connection) {
  static const char kName[] = "UTF8_STRING";
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}

void SetClassicIconName(QWidget* window, const QString& name) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  // The classic property is Latin-1 text; a name beyond Latin-1 is given in
  // UTF-8 and typed as such, as X11 desktops read it.
  QStringEncoder latin1(QStringEncoder::Latin1);
  QByteArray bytes = latin1.encode(name);
  xcb_atom_t type = XCB_ATOM_STRING;
  if (latin1.hasError()) {
    bytes = name.toUtf8();
    type = Utf8StringAtom(connection);
    if (type == XCB_ATOM_NONE) return;
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      XCB_ATOM_WM_ICON_NAME, type, 8, static_cast<uint32_t>(bytes.size()),
                      bytes.constData());
  xcb_flush(connection);
}

}  // namespace

void SetIconName(QWidget* window, const QString& name) {
  window->setWindowIconText(name);
  if (QGuiApplication::platformName() == QLatin1String("xcb")) SetClassicIconName(window, name);
}

}  // namespace toolkit
