#include "toolkit/editing/clipboardline.h"

#include <QGuiApplication>
#include <QMimeData>
#include <array>
#include <chrono>

#include "desktop/process.h"
#include "toolkit/editing/pastedline.h"
#include "toolkit/editing/xselection.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;

// Long enough for any owner that answers at all, short enough that a paste
// which gives nothing is over before the user would try again.
constexpr auto kOwnerBound = 1s;

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// Whether another program holds the text, which Qt would wait for.
bool OwnedElsewhere(QClipboard::Mode mode) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return OnX11() &&
         !(mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard());
}

void SayNoAnswerOnce(QClipboard::Mode mode) {
  static std::array<bool, 2> said{};
  bool& once = said[mode == QClipboard::Selection ? 1 : 0];
  if (once) return;
  once = true;
  desktop::Say(mode == QClipboard::Selection
                   ? "the program owning the X selection (PRIMARY) did not give its text "
                     "within 1 s; nothing is pasted from it."
                   : "the program owning the clipboard (CLIPBOARD) did not give its text "
                     "within 1 s; nothing is pasted from it.");
}

}  // namespace

void ReadPastedLine(QClipboard::Mode mode, int maxChars, QObject* context,
                    std::function<void(const std::optional<QString>&)> paste) {
  if (!OwnedElsewhere(mode)) {
    paste(PastedLine(QGuiApplication::clipboard()->text(mode)));
    return;
  }
  const auto which = mode == QClipboard::Selection ? XSelection::Primary : XSelection::Clipboard;
  ReadXSelectionText(which, maxChars, kOwnerBound, context,
                     [mode, paste = std::move(paste)](const XSelectionText& answer) {
                       using Outcome = XSelectionText::Outcome;
                       switch (answer.outcome) {
                         case Outcome::Text:
                           paste(PastedLine(answer.text));
                           break;
                         case Outcome::NoOwner:
                         case Outcome::NoText:
                           paste(QString());
                           break;
                         case Outcome::NoAnswer:
                           SayNoAnswerOnce(mode);
                           paste(std::nullopt);
                           break;
                         case Outcome::NoConnection:
                           // Qt's own way, unbounded as it is, rather than no paste at all.
                           paste(PastedLine(QGuiApplication::clipboard()->text(mode)));
                           break;
                       }
                     });
}

bool MayPaste(QClipboard::Mode mode) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (OwnedElsewhere(mode)) {
    return XSelectionOwned(mode == QClipboard::Selection ? XSelection::Primary
                                                         : XSelection::Clipboard);
  }
  const bool own =
      mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
  if (OnWayland() && !own) {
    // The offer's types are known; its text is read only through a pipe
    // from the other program.
    const QMimeData* offered = clipboard->mimeData(mode);
    return offered != nullptr && offered->hasText();
  }
  return !clipboard->text(mode).isEmpty();
}

}  // namespace toolkit
