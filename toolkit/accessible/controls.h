// What assistive technology reads of the toolkit's controls: of a form, a
// label and a button what Qt's own interfaces for a window, a label and a
// push button give, of an entry field what edit.h says, with every place in
// screen pixels (see screenpixels.h). One factory for them all, as Qt has
// one for its own widgets.
#pragma once

namespace toolkit {

// Makes the accessible objects of every TForm, TLabel, TButton and TEdit
// the ones above from now on. The application object calls it once; safe
// to call again.
void InstallControlAccessibility();

}  // namespace toolkit
