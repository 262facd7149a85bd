#include "desktop/platformguard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "desktop/display.h"
#include "desktop/ending.h"
#include "desktop/process.h"

namespace desktop {

namespace {

struct HeldMessage {
  QtMsgType type;
  QByteArray file, function, category;
  int line;
  QString text;
};

QList<HeldMessage>* heldMessages = nullptr;
QtMessageHandler previousHandler = nullptr;
// While Qt opens the display, what libraries write straight to standard
// error goes to memory instead: passed on once the window is up, dropped
// when it cannot be, so that the program's own line is the one line left.
int realStandardError = STDERR_FILENO;
int capturedStandardError = -1;

void CaptureStandardError() {
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  const int capture = ::memfd_create("platform-start", MFD_CLOEXEC);
  if (saved >= 0 && capture >= 0 && ::dup2(capture, STDERR_FILENO) >= 0) {
    realStandardError = saved;
    capturedStandardError = capture;
    SetMessageDescriptor(saved);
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
  SetMessageDescriptor(STDERR_FILENO);
  char bytes[4096];
  ::lseek(capturedStandardError, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(capturedStandardError, bytes, sizeof bytes)) > 0;) {
    if (::write(STDERR_FILENO, bytes, static_cast<std::size_t>(got)) != got) break;
  }
  ::close(capturedStandardError);
  capturedStandardError = -1;
}

// Qt's own words on a platform plugin it could not find, or could load but
// not start for another reason than its display: the true cause when the
// display itself was never tried. (Qt says it "could not load" a plugin
// whose display failed too; that display's own warning tells them apart.)
std::string PluginTrouble(const std::string& platform) {
  if (heldMessages == nullptr) return "";
  const QString name = QString::fromStdString(platform);
  const QString missing = QStringLiteral("Could not find the Qt platform plugin \"%1\"").arg(name);
  const QString broken = QStringLiteral("Could not load the Qt platform plugin \"%1\"").arg(name);
  const QString displayFailed =
      IsX(platform) ? QStringLiteral("could not connect to display") : QStringLiteral("wl_display");
  QString found;
  for (const HeldMessage& message : *heldMessages) {
    if (message.text.contains(missing)) return Escaped(message.text.toStdString());
    if (message.text.contains(displayFailed)) return "";
    if (message.text.contains(broken)) found = message.text;
  }
  while (found.endsWith(QLatin1Char('.'))) found.chop(1);
  return Escaped(found.toStdString());
}

// A descriptor limit (ulimit -n) too small for Qt's start makes every
// platform fail as if its plugin or display were not there; by the time
// Qt reports it the descriptors are free again, so the limit itself is
// what is looked at. Qt opens about twenty while it starts.
constexpr rlim_t kDescriptorsQtNeeds = 32;

std::string DescriptorTrouble() {
  rlimit limit = {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kDescriptorsQtNeeds) return "";
  return ": too few file descriptors (the limit, ulimit -n, is " + std::to_string(limit.rlim_cur) +
         ")";
}

std::string DisplaysTried() {
  std::string said;
  const std::string descriptors = DescriptorTrouble();
  for (const std::string& platform : PlatformsTried()) {
    std::string one;
    const std::string plugin = PluginTrouble(platform);
    if (!descriptors.empty()) {
      // With no descriptor left Qt cannot even read its plugin folder.
      one = "the platform \"" + Escaped(platform) + "\" cannot start" + descriptors;
    } else if (!plugin.empty()) {
      one = "the platform \"" + Escaped(platform) + "\" cannot start: " + plugin;
    } else if (IsX(platform) && std::getenv("DISPLAY") == nullptr) {
      one = "no X display is named (DISPLAY is not set)";
    } else if (IsX(platform) || IsWayland(platform)) {
      one = DisplayOf(platform) + " cannot be opened";
      if (IsWayland(platform) && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        one += " (WAYLAND_DISPLAY is not set)";
      }
    } else {
      one = DisplayOf(platform) + " cannot start";
    }
    if (!said.empty()) said += "; ";
    said += one;
  }
  return said;
}

[[noreturn]] void EndForNoWindow(const QString& fatal) {
  std::string line = "the window cannot be shown";
  const bool noPlatform = fatal.contains(QStringLiteral("no Qt platform plugin"));
  if (noPlatform || QGuiApplication::platformName().isEmpty()) {
    line += ": " + DisplaysTried();
  } else {
    // The platform started and failed later (no screen): Qt's words.
    line += " on the platform \"" + Escaped(QGuiApplication::platformName().toStdString()) +
            "\": " + Escaped(fatal.toStdString());
  }
  Say(line + ".");
  TidyUp();
  ::_exit(1);
}

// Qt's Wayland platform reports a compositor gone from each thread that
// notices, and the process's exit handlers notice again: said once, and the
// program ends at once.
void EndIfCompositorGone(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (!text.startsWith(QStringLiteral("The Wayland connection"))) return;
  static std::atomic_flag said = ATOMIC_FLAG_INIT;
  if (!said.test_and_set()) {
    ReleaseStandardError();
    previousHandler(type, context, text);
  }
  TidyUp();
  ::_exit(1);
}

// Qt's X11 platform says "The X11 connection broke (error 1). Did the X11
// server die?" and calls exit(), whose handlers would go on to talk to the
// display that is gone: the program's own line instead, naming the display,
// once whichever thread notices first.
void EndIfXServerGone(const QString& text) {
  static const QString kBroke = QStringLiteral("The X11 connection broke");
  if (!text.startsWith(kBroke)) return;
  static std::atomic_flag said = ATOMIC_FLAG_INIT;
  // A second thread waits for the first one's end.
  while (said.test_and_set()) ::pause();
  const qsizetype open = text.indexOf(QLatin1Char('('));
  const qsizetype close = text.indexOf(QLatin1Char(')'), open);
  std::string why;
  if (open >= 0 && close > open) {
    why = " (" + Escaped(text.mid(open + 1, close - open - 1).toStdString()) + ")";
  }
  Say("the window is gone: the connection to " + DisplayOf("xcb") + " broke" + why + ".");
  TidyUp();
  ::_exit(1);
}

// What Qt goes on from as if it were a warning, and then crashes on or
// waits on for ever: the window's image that cannot be mapped (Qt draws into
// a null image), a thread it cannot start. `ending` is "the window cannot
// be shown" or, once it is up, "the window cannot be drawn".
void EndIfOutOfRoom(const QString& text, const std::string& ending) {
  static const QString kImage = QStringLiteral("failed to mmap segment from X server");
  static const QString kThread = QStringLiteral("QThread::start: Thread creation error: ");
  std::string line;
  if (text.startsWith(kImage)) {
    line = ending + ": " + Escaped(text.toStdString()) + LimitBehind(ENOMEM);
  } else if (text.startsWith(kThread)) {
    const std::string cause = text.mid(kThread.size()).toStdString();
    const int error = cause == std::strerror(EAGAIN)   ? EAGAIN
                      : cause == std::strerror(ENOMEM) ? ENOMEM
                                                       : 0;
    line = ending + ": Qt cannot start a thread (" + Escaped(cause) + LimitBehind(error) + ")";
  } else {
    return;
  }
  Say(line + ".");
  TidyUp();
  ::_exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  EndIfCompositorGone(type, context, text);
  EndIfXServerGone(text);
  EndIfOutOfRoom(text, "the window cannot be shown");
  // Nothing else Qt says is fatal while it opens the display but the
  // window's failing to come.
  if (type == QtFatalMsg) EndForNoWindow(text);
  if (heldMessages == nullptr) return;
  heldMessages->append({type, QByteArray(context.file), QByteArray(context.function),
                        QByteArray(context.category), context.line, text});
}

// Once the window is up.
void AfterStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  EndIfCompositorGone(type, context, text);
  EndIfXServerGone(text);
  EndIfOutOfRoom(text, "the window cannot be drawn");
  if (type == QtFatalMsg) TidyUp();
  previousHandler(type, context, text);
}

}  // namespace

void HoldLibraryOutput() {
  if (capturedStandardError < 0) CaptureStandardError();
}

void GuardPlatformStart() {
  heldMessages = new QList<HeldMessage>;
  HoldLibraryOutput();
  previousHandler = qInstallMessageHandler(HoldMessage);
}

void EndPlatformStartGuard() {
  if (heldMessages == nullptr) return;
  qInstallMessageHandler(AfterStart);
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
    previousHandler(message.type, context, message.text);
  }
}

}  // namespace desktop
