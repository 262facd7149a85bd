#include "toolkit/tapplication.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <cstring>
#include <stdexcept>

#include "base/exception.h"
#include "desktop/ending.h"
#include "toolkit/accessible/controls.h"
#include "toolkit/application/iconname.h"
#include "toolkit/application/storedicon.h"
#include "toolkit/application/title.h"
#include "toolkit/classicstyle.h"
#include "toolkit/failure/box.h"
#include "toolkit/tform.h"

namespace {

// Where whoever starts the program says how its window should open.
constexpr const char* kShowCommandVariable = "STARTUP_SHOW_WINDOW";
constexpr int kShowMaximized = 3;
constexpr int kShowMinimized = 7;
// What a starter that asks nothing in particular passes; like every value
// but the two above, and like an unset variable, it opens the window at its
// normal size.
constexpr int kShowAsStarterDefaults = 10;
// The title is kept as the caption of a window would keep it.
constexpr qsizetype kTitleLimit = 255;

// The value as it stands: the digit 3 or 7 alone, with no space, sign,
// leading zero or other base (which Qt's reading of a number would take), so
// that only the two values a launcher writes change how the window opens.
int ReadShowCommand() {
  const QByteArray value = qgetenv(kShowCommandVariable);
  if (value == QByteArrayLiteral("3")) return kShowMaximized;
  if (value == QByteArrayLiteral("7")) return kShowMinimized;
  return kShowAsStarterDefaults;
}

}  // namespace

TApplication::TApplication(int argc, char** argv)
    : qtArgv_(std::make_unique<char*[]>(2)), showCommand_(ReadShowCommand()) {
  // Qt reads the program's name from here; a program started with an empty
  // command line still has its file, which the title is taken from.
  static char unnamed[] = "";
  qtArgv_[0] = argc > 0 && argv[0] != nullptr ? argv[0] : unnamed;
  qtArgv_[1] = nullptr;
  // The classic look the layouts are drawn for, unless the user asks for
  // another; set before Qt starts, so Qt never builds its default style.
  const bool classicLook = qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE");
  if (QCoreApplication::instance() == nullptr) {
    if (classicLook) QApplication::setStyle(new toolkit::ClassicStyle);
    ownedApplication_ = std::make_unique<QApplication>(qtArgc_, qtArgv_.get());
  } else if (classicLook &&
             dynamic_cast<toolkit::ClassicStyle*>(QApplication::style()) == nullptr) {
    QApplication::setStyle(new toolkit::ClassicStyle);
  }
  // What assistive technology reads of every control, from the first form.
  toolkit::InstallControlAccessibility();
  title_ =
      toolkit::ApplicationTitleFromPath(QCoreApplication::applicationFilePath()).left(kTitleLimit);
  // The application name travels to the window system (WM_CLASS); no display
  // name is set, which Qt would append to every window title.
  if (title_.isEmpty() && ownedApplication_ != nullptr) {
    // Qt captions a window whose caption is empty with the application's
    // name, and names an application with an empty name after the first word
    // of its command line. An empty title stays empty, a failure box's caption
    // with it: the name is set while that word, read from this array, is empty.
    char* const programName = qtArgv_[0];
    qtArgv_[0] = unnamed;
    QCoreApplication::setApplicationName(title_);
    qtArgv_[0] = programName;
  } else {
    QCoreApplication::setApplicationName(title_);
  }

  // Stored as its pixels: a plain QIcon(path) first looks for icon engine
  // plugins, QImage(path, "PNG") loads and asks every image plugin, and even
  // decoding the PNG alone costs more than the window's own layer.
  const QImage picture = toolkit::ReadStoredPixels(QStringLiteral(":/MAINICON"));
  QApplication::setWindowIcon(picture.isNull()
                                  ? QApplication::style()->standardIcon(QStyle::SP_DesktopIcon)
                                  : QIcon(QPixmap::fromImage(picture)));

  sessionEndWatcher_ = std::make_unique<desktop::SessionEndWatcher>([this] { EndSession(); });
  TForm::SetFailureHandler(
      [this](std::exception_ptr failure) { HandleException(std::move(failure)); });
}

TApplication::~TApplication() {
  TForm::SetFailureHandler({});
  mainForm_ = nullptr;
  forms_.clear();
}

int TApplication::Execute(const std::function<void()>& steps) {
  try {
    steps();
  } catch (const std::exception& failure) {
    exitCode_ = 1;
    ShowLastResort(failure);
  } catch (...) {
    exitCode_ = 1;
    ShowLastResort(std::runtime_error("unknown failure"));
  }
  return exitCode_;
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  toolkit::KeepClassicTitle(form.get());
  if (mainForm_ == nullptr) {
    mainForm_ = form.get();
    // The main form stays on screen until the application has ended.
    mainForm_->SetCloseHandler([this] {
      Terminate();
      return true;
    });
    // Its native window is made now, still hidden: the window system knows
    // it, with its title and icon, before it is first shown in whatever
    // state the start-up asks for.
    mainForm_->winId();
    // The window is the program's one entry on the taskbar: minimised, it
    // goes by the application's title, its caption staying the form's own.
    toolkit::SetIconName(mainForm_, title_);
  }
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  switch (showCommand_) {
    case kShowMaximized:
      mainForm_->showMaximized();
      break;
    case kShowMinimized:
      mainForm_->showMinimized();
      break;
    default:
      mainForm_->show();
  }
  if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

void TApplication::EndSession() {
  terminated_ = true;
  // Ends every running loop, a failure box's included, with exit code 0.
  QCoreApplication::exit(0);
}

void TApplication::HandleException(std::exception_ptr failure) noexcept {
  try {
    // A control that still held the mouse grab would keep every click from
    // the box, whose OK could then not be pressed with the mouse.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    try {
      std::rethrow_exception(failure);
    } catch (const EAbort&) {
      // Silent by design.
    } catch (const Exception& known) {
      ShowFailure(QString::fromStdString(known.Message()));
    } catch (const std::exception& other) {
      ShowLastResort(other);
    } catch (...) {
      ShowLastResort(std::runtime_error("unknown failure"));
    }
  } catch (...) {
    // Showing the failure failed too (out of memory): nothing more can be said.
  }
}

void TApplication::ShowFailure(const QString& message) {
  QPointer<QWidget> owner = QApplication::activeWindow();
  if (owner == nullptr) owner = mainForm_;
  toolkit::FailureBox box(title_, message, owner);
  box.exec();
  if (owner != nullptr && !terminated_) owner->activateWindow();
}

void TApplication::ShowLastResort(const std::exception& failure) {
  toolkit::FailureBox box(failure);
  box.exec();
}
