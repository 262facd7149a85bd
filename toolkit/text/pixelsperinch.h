// The screen as the layout sees it: its vertical pixels per logical inch.
#pragma once

class TScreen {
 public:
  static int PixelsPerInch();
  // Pins the value the next forms are built with (0 follows the screen again);
  // lets a layout be checked for another resolution on any machine.
  static void OverridePixelsPerInch(int pixelsPerInch);
};
