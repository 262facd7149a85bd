// What assistive technology reads of an entry field (TEdit).
//
// Qt's own interface for a line edit answers a screen reader's question
// "which attributes has the text at this offset, and how far do they run"
// with an empty run; Orca then ends the field's line one character early
// and reads "3000" for 30000. A field here has one font and one colour, so
// its whole text is one run. Places are in screen pixels (screenpixels.h).
// Everything else is read as Qt's own interface for a line edit gives it.
#pragma once

class QAccessibleInterface;
class QLineEdit;

namespace toolkit {

// The accessible object of an entry field, for the controls' one factory
// (controls.h).
QAccessibleInterface* NewEditAccessible(QLineEdit* edit);

}  // namespace toolkit
