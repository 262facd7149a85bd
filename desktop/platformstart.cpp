#include "desktop/platformstart.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "desktop/runtimefolder.h"

namespace toolkit {

namespace {

struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};

QList<HeldMessage>* heldMessages = nullptr;
// While Qt opens the display, what libraries write straight to standard
// error goes to memory instead: passed on once the display is open, dropped
// when it cannot be, so that the program's own line is the one line left.
int realStandardError = STDERR_FILENO;
int capturedStandardError = -1;

void CaptureStandardError() {
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int capture = ::memfd_create("budget-platform-start", MFD_CLOEXEC);
  if (saved >= 0 && capture >= 0 && ::dup2(capture, STDERR_FILENO) >= 0) {
    realStandardError = saved;
    capturedStandardError = capture;
    return;
  }
  if (saved >= 0) ::close(saved);
  if (capture >= 0) ::close(capture);
}

void ReleaseStandardError() {
  if (capturedStandardError < 0) return;
  ::dup2(realStandardError, STDERR_FILENO);
  ::close(realStandardError);
  realStandardError = STDERR_FILENO;
  char bytes[4096];
  ::lseek(capturedStandardError, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(capturedStandardError, bytes, sizeof bytes)) > 0;) {
    if (::write(STDERR_FILENO, bytes, static_cast<std::size_t>(got)) != got) break;
  }
  ::close(capturedStandardError);
  capturedStandardError = -1;
}

QByteArray Variable(const char* name) { return qgetenv(name); }

// The displays Qt tries, in the words of the variables that name them.
QByteArray DisplaysTried() {
  QByteArray platforms = Variable("QT_QPA_PLATFORM");
  // Unasked, Qt tries Wayland first in a Wayland session, then X.
  if (platforms.isEmpty())
    platforms = Variable("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
  QByteArray said;
  for (const QByteArray& entry : platforms.split(';')) {
    const qsizetype colon = entry.indexOf(':');
    const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed();
    if (name.isEmpty()) continue;
    QByteArray one;
    if (name == "xcb") {
      const QByteArray display = Variable("DISPLAY");
      one = display.isEmpty() ? QByteArray("no X display is named (DISPLAY is not set)")
                              : "the X display \"" + display + "\" (DISPLAY) cannot be opened";
    } else if (name.startsWith("wayland")) {
      const QByteArray display = Variable("WAYLAND_DISPLAY");
      one = display.isEmpty()
                ? QByteArray(
                      "the Wayland display \"wayland-0\" cannot be opened "
                      "(WAYLAND_DISPLAY is not set)")
                : "the Wayland display \"" + display + "\" (WAYLAND_DISPLAY) cannot be opened";
    } else {
      one = "the platform \"" + name + "\" (QT_QPA_PLATFORM) cannot start";
    }
    if (!said.isEmpty()) said += "; ";
    said += one;
  }
  return said;
}

[[noreturn]] void EndForNoDisplay() {
  const QByteArray line = QByteArray(program_invocation_short_name) +
                          ": the window cannot be shown: " + DisplaysTried() + ".\n";
  // One plain write: no buffering, and a closed standard error is no matter.
  [[maybe_unused]] const ssize_t written =
      ::write(realStandardError, line.constData(), static_cast<std::size_t>(line.size()));
  RemoveRuntimeFolderFallback();
  ::_exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The platform's failure is always fatal; nothing else is fatal while Qt
  // opens the display.
  if (type == QtFatalMsg) EndForNoDisplay();
  if (heldMessages == nullptr) return;
  heldMessages->append({type, QByteArray(context.file), QByteArray(context.function),
                        QByteArray(context.category), context.line, text});
}

}  // namespace

PlatformStartGuard::PlatformStartGuard() {
  heldMessages = new QList<HeldMessage>;
  CaptureStandardError();
  previous_ = qInstallMessageHandler(HoldMessage);
}

PlatformStartGuard::~PlatformStartGuard() {
  qInstallMessageHandler(previous_);
  ReleaseStandardError();
  const QList<HeldMessage> held = std::move(*heldMessages);
  delete heldMessages;
  heldMessages = nullptr;
  for (const HeldMessage& message : held) {
    const auto text = [](const QByteArray& bytes) {
      return bytes.isNull() ? nullptr : bytes.constData();
    };
    const QMessageLogContext context(text(message.file), message.line, text(message.function),
                                     text(message.category));
    previous_(message.type, context, message.text);
  }
}

}  // namespace toolkit
