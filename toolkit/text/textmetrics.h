// Text measures as the window's stored layout was made: pixel heights of
// fonts, the line height of a font, and the rounding used for every scaled
// measure.
#pragma once

#include <QFont>

namespace toolkit {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// `value` rounded to the nearest integer, halves away from zero, as lround()
// does. Written out: a call into libm links the program against it, and each
// library it links lengthens every symbol lookup at start.
constexpr int RoundHalfAway(double value) {
  const auto whole = static_cast<long long>(value);        // toward zero
  const double rest = value - static_cast<double>(whole);  // exact
  return static_cast<int>(rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole);
}

// The font's full line height in pixels the way the layout's numbers were
// measured: the font's Windows ascent and descent (OS/2 usWinAscent and
// usWinDescent), each scaled to the pixel size and rounded. Fonts without
// those tables fall back to the font engine's ascent plus descent.
int LineHeight(const QFont& font);

}  // namespace toolkit
