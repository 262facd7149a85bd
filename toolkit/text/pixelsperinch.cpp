#include "toolkit/text/pixelsperinch.h"

#include <QGuiApplication>
#include <QScreen>

#include "toolkit/text/textmetrics.h"

namespace {
int overridden = 0;
}  // namespace

int TScreen::PixelsPerInch() {
  if (overridden > 0) return overridden;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? toolkit::RoundHalfAway(screen->logicalDotsPerInchY()) : 96;
}

void TScreen::OverridePixelsPerInch(int pixelsPerInch) { overridden = pixelsPerInch; }
