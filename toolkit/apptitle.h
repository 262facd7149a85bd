// The application title, derived from the program file's name: the file name
// without its folder and without everything from its first ".", with every
// character after the first lower-cased.
//
//   /usr/bin/budget          -> budget      C:\Tools\BUDGET.EXE -> Budget
//   MyBudget.exe             -> Mybudget    family.budget.old   -> family
//   /opt/v1.2/CALC           -> Calc        .hidden             -> (empty)
#pragma once

#include <QString>

namespace toolkit {

QString ApplicationTitleFromPath(const QString& programPath);

}  // namespace toolkit
