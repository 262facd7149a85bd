#include "desktop/iconname.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QStringEncoder>
#include <QWidget>

namespace desktop {

namespace {

// The few libxcb calls this file makes, taken from the libxcb already in the
// process: Qt's own libraries bring it in, so it is found among their
// symbols. Linked instead, libxcb would stand before libc in the program's
// own list of libraries, and every symbol lookup of every library at start
// would search it first. (Should a Qt come without it, the classic name is
// left out; the end-to-end test reads it.)
struct Xcb {
  decltype(&xcb_intern_atom) internAtom = nullptr;
  decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
  decltype(&xcb_change_property) changeProperty = nullptr;
  decltype(&xcb_flush) flush = nullptr;

  bool Loaded() const {
    return internAtom != nullptr && internAtomReply != nullptr && changeProperty != nullptr &&
           flush != nullptr;
  }
};

template <typename Function>
void Take(const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

const Xcb& LoadedXcb() {
  static const Xcb xcb = [] {
    Xcb found;
    Take("xcb_intern_atom", found.internAtom);
    Take("xcb_intern_atom_reply", found.internAtomReply);
    Take("xcb_change_property", found.changeProperty);
    Take("xcb_flush", found.flush);
    return found;
  }();
  return xcb;
}

// Interned once per connection; a failed request leaves it unset.
xcb_atom_t Utf8StringAtom(const Xcb& xcb, xcb_connection_t* connection) {
  static const char kName[] = "UTF8_STRING";
  xcb_intern_atom_reply_t* reply = xcb.internAtomReply(
      connection, xcb.internAtom(connection, 0, sizeof kName - 1, kName), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}

void SetClassicIconName(QWidget* window, const QString& name) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  const Xcb& xcb = LoadedXcb();
  if (!xcb.Loaded()) return;
  xcb_connection_t* connection = x11->connection();
  // The classic property is Latin-1 text; a name beyond Latin-1 is given in
  // UTF-8 and typed as such, as X11 desktops read it.
  QStringEncoder latin1(QStringEncoder::Latin1);
  QByteArray bytes = latin1.encode(name);
  xcb_atom_t type = XCB_ATOM_STRING;
  if (latin1.hasError()) {
    bytes = name.toUtf8();
    type = Utf8StringAtom(xcb, connection);
    if (type == XCB_ATOM_NONE) return;
  }
  xcb.changeProperty(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                     XCB_ATOM_WM_ICON_NAME, type, 8, static_cast<uint32_t>(bytes.size()),
                     bytes.constData());
  xcb.flush(connection);
}

}  // namespace

void SetIconName(QWidget* window, const QString& name) {
  window->setWindowIconText(name);
  if (QGuiApplication::platformName() == QLatin1String("xcb")) SetClassicIconName(window, name);
}

}  // namespace desktop
