#include "toolkit/tapplication.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <cstring>
#include <stdexcept>

#include "base/exception.h"
#include "toolkit/apptitle.h"
#include "toolkit/failurebox.h"
#include "toolkit/failuretext.h"
#include "toolkit/fonts.h"
#include "toolkit/sessionend.h"
#include "toolkit/tform.h"

TApplication* Application = nullptr;

namespace {

// Where whoever starts the program says how its window should open.
constexpr const char* kShowCommandVariable = "STARTUP_SHOW_WINDOW";
constexpr int kShowMaximized = 3;
constexpr int kShowMinimized = 7;
constexpr int kShowDefault = 10;
// The title is kept as the caption of a window would keep it.
constexpr qsizetype kTitleLimit = 255;

int ReadShowCommand() {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(kShowCommandVariable, &ok);
  return ok ? value : kShowDefault;
}

}  // namespace

TApplication::TApplication(int argc, char** argv)
    : qtArgv_(std::make_unique<char*[]>(2)), showCommand_(ReadShowCommand()) {
  static char unnamed[] = "budget";
  qtArgv_[0] = argc > 0 && argv[0] != nullptr ? argv[0] : unnamed;
  qtArgv_[1] = nullptr;
  if (QCoreApplication::instance() == nullptr) {
    // The classic look the layout was drawn for: 3D edges and grey buttons.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) {
      QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    }
    ownedApplication_ = std::make_unique<QApplication>(qtArgc_, qtArgv_.get());
  }
  // The desktop font the layouts are made for, registered before any widget
  // exists: registering later makes Qt resolve every font again.
  toolkit::EnsureDesktopFont(QStringLiteral("Tahoma"));
  title_ =
      toolkit::ApplicationTitleFromPath(QCoreApplication::applicationFilePath()).left(kTitleLimit);
  // The application name travels to the window system (WM_CLASS); no display
  // name is set, which Qt would append to every window title.
  QCoreApplication::setApplicationName(title_);

  // Read as the PNG it is: a plain QIcon(path) first looks for icon engine
  // plugins, which costs more than decoding the picture.
  const QImage picture(QStringLiteral(":/MAINICON"), "PNG");
  QApplication::setWindowIcon(picture.isNull()
                                  ? QApplication::style()->standardIcon(QStyle::SP_DesktopIcon)
                                  : QIcon(QPixmap::fromImage(picture)));

  sessionEndWatcher_ = std::make_unique<toolkit::SessionEndWatcher>([this] { EndSession(); });
  Application = this;
}

TApplication::~TApplication() {
  mainForm_ = nullptr;
  forms_.clear();
  if (Application == this) Application = nullptr;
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
  if (mainForm_ == nullptr) {
    mainForm_ = form.get();
    mainForm_->winId();  // the window exists, still hidden, from now on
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
  toolkit::FailureBox box(title_, toolkit::FailureBoxText(message), owner);
  box.exec();
  if (owner != nullptr && !terminated_) owner->activateWindow();
}

void TApplication::ShowLastResort(const std::exception& failure) {
  toolkit::FailureBox box(QStringLiteral("Application Error"), toolkit::LastResortText(failure),
                          nullptr);
  box.exec();
}
