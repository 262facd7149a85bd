// The program's start-up, step by step. Each step that touches the process
// as a whole (descriptors, signals, environment, the desktop's services) is
// a call here, in the order it must come; desktop/ holds them.
#include <QGuiApplication>
#include <QTimer>
#include <chrono>

#include "desktop/boundedchild.h"
#include "desktop/buses.h"
#include "desktop/display.h"
#include "desktop/ending.h"
#include "desktop/platformguard.h"
#include "desktop/process.h"
#include "desktop/runtimefolder.h"
#include "toolkit/application/clipboardexit.h"
#include "toolkit/application/qttexts.h"
#include "toolkit/tapplication.h"
#include "toolkit/text/font.h"
#include "ui/unit1.h"

namespace {

// A service that answers at all answers within milliseconds.
constexpr int kBusBoundMs = 2000;
constexpr int kDisplayBoundMs = 5000;
// Whatever else holds the window back, it is given up after this.
constexpr unsigned kWindowBoundSeconds = 20;
// A clipboard manager takes the copied text in milliseconds; the program
// ends well within two seconds of its window either way.
constexpr std::chrono::milliseconds kClipboardManagerBound{1000};

}  // namespace

int main(int argc, char* argv[]) {
  // 1. Prepare the process. Descriptors 0-2 first, before anything opens one.
  desktop::OpenStandardDescriptors();
  desktop::NoteProgramName(argc > 0 ? argv[0] : nullptr, "budget");
  if (!desktop::EnoughStackForStart()) return 1;
  // Settings of the environment that Qt reads as it starts (the locale when
  // none is set, the accessibility bridge of other toolkits) are steps here,
  // before any step below reads or starts anything.
  desktop::Utf8WhenNoLocaleIsNamed();
  desktop::NoOtherToolkitAccessibilityBridge();
  // The amounts take digits, signs, '$', 'x' and Latin letters, typed
  // straight from the keyboard: an input method gives them nothing
  // (full-width digits are refused anyway), so none is waited on.
  desktop::ComposeKeyWithoutInputMethod();
  desktop::IgnoreBrokenPipe();
  desktop::NoteRuntimeFolder();
  // Once the runtime folder is known, an end at once can remove what is made.
  desktop::CatchSessionEnd();
  desktop::StartWatchdog(kWindowBoundSeconds);
  desktop::ShrinkThreadStacksUnderAddressLimit();
  desktop::IgnoreInvalidScaleFactor();

  // 2. Prove the desktop's services, side by side: the display must answer,
  // or the program ends here; a bus that does not is left out for this run.
  // Meanwhile the font configuration, which Qt reads anyway, is read here.
  // What libraries write to standard error from now on is held back.
  desktop::WaitingFor("the display and the message buses to answer");
  desktop::HoldLibraryOutput();
  if (!desktop::ProveDisplayAndBuses(kDisplayBoundMs, kBusBoundMs,
                                     toolkit::ReadFontConfiguration)) {
    return 1;
  }

  // 3. Open the display: Qt starts. A failure from here until the window is
  // on screen ends the program with one line, never an abort.
  desktop::WaitingFor("Qt to open the display");
  desktop::GuardPlatformStart();
  TApplication application(argc, argv);
  // Qt has its own connection now: the proof's, held until here, goes.
  desktop::ReleaseDisplayProof();
  // Ties the windows to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(BUDGET_APP_ID));

  // 4. Qt's texts before any widget exists. Every text of the window is
  // Russian, Qt's own too (a field's context menu), whatever language the
  // desktop is set to. The layout's font is made usable by the form itself
  // (toolkit/text/font.h), before its controls exist.
  desktop::WaitingFor("the window to be made");
  toolkit::LoadQtTranslations(QStringLiteral("ru"));

  // 5. Make the form and run. A window is on screen when a loop first turns:
  // the main window's, or the box that says why it could not be made.
  QTimer::singleShot(0, [] {
    desktop::EndPlatformStartGuard();
    desktop::ReapBoundedChildren();
    desktop::StopWatchdog();
    desktop::RestoreThreadStacks();
  });
  const int code = application.Execute([&application] {
    application.CreateForm(Form1);
    desktop::WaitingFor("the window to reach the screen");
    application.Run();
    // 6. The window is gone: the clipboard manager gets what was copied.
    toolkit::LeaveClipboard(kClipboardManagerBound);
  });
  return desktop::EndOfRun(code);
}
