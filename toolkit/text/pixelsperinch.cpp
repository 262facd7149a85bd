/*
 * Gives the primary screen's vertical pixels per inch, unless a positive pinned value takes
 * precedence.
 */
#include "toolkit/text/pixelsperinch.h"

#include <QGuiApplication>
#include <QScreen>

#include "toolkit/text/textmetrics.h"

namespace toolkit {

namespace {
int overridden = 0;
}  // namespace

int ScreenPixelsPerInch() {
  if (overridden > 0) return overridden;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A fractional 119.5 gives 120; without a screen the result is 96.
  return screen ? RoundHalfAway(screen->logicalDotsPerInchY()) : 96;
}

void OverrideScreenPixelsPerInch(int pixelsPerInch) { overridden = pixelsPerInch; }

}  // namespace toolkit
