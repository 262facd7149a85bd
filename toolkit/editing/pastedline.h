// What a single-line field keeps of a text pasted or dropped into it: the
// text before the first line break or NUL. A copied spreadsheet cell or
// terminal line ends in a line break, and a NUL ends a text for the desktop
// it was copied from, so the rest was never meant to be part of the line.
//
//   "1000\n"    -> "1000"      "100\n200" -> "100"     "\n1000" -> ""
//   "1000\r\n"  -> "1000"      "12" NUL "34" -> "12"   "1 000"  -> "1 000"
// The breaks are LF, CR, U+2028 LINE SEPARATOR and U+2029 PARAGRAPH
// SEPARATOR; a tab or any other character stays.
#pragma once

#include <QString>
#include <QStringView>

namespace toolkit {

QString PastedLine(QStringView pasted);

}  // namespace toolkit
