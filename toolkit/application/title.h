// The application title, derived from the program file's name: the file name
// without its folder and without everything from its first ".", with every
// character after the first lower-cased.
//
//   /usr/bin/ledger          -> ledger      /opt/tools/LEDGER.BIN -> Ledger
//   ~/bin/MyLedger.sh        -> Myledger    family.ledger.old     -> family
//   /opt/v1.2/CALC           -> Calc        ~/.hidden             -> (empty)
// A backslash separates folders too, so a path written the other way round
// gives the same title.
#pragma once

#include <QString>

namespace toolkit {

QString ApplicationTitleFromPath(const QString& programPath);

}  // namespace toolkit
