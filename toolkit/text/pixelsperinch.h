// The screen as the layout sees it: its vertical pixels per logical inch.
#pragma once

namespace toolkit {

int ScreenPixelsPerInch();

// Pins the value the next forms are built with (0 follows the screen again);
// lets a layout be checked for another resolution on any machine.
void OverrideScreenPixelsPerInch(int pixelsPerInch);

}  // namespace toolkit
