// The program's own texts, as its layouts ask for them.
//
// The program carries no catalogue of its own texts: the one translator it
// installs is Qt's, for Qt's own texts, which never holds a text of the
// program. Asking the installed translators would search that catalogue for
// every caption and bring its pages into memory, to find nothing.
#pragma once

#include <QString>

namespace toolkit {

// The text as the layout stores it; the disambiguation is what a catalogue
// of the program's own would tell like texts apart by.
QString OwnText(const char* source, const char* disambiguation = nullptr, int n = -1);

}  // namespace toolkit
