// What assistive technology reads of a form, its labels and its buttons:
// what Qt's own interfaces for a window, a label and a push button give,
// with every place in screen pixels (see screenpixels.h).
#pragma once

namespace toolkit {

// Makes the accessible objects of every TForm, TLabel and TButton the ones
// above, from the first form made on. Safe to call more than once.
void InstallControlAccessibility();

}  // namespace toolkit
