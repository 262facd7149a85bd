// What a single-line field keeps of a pasted text (the rule of
// toolkit/editing/pastedline.h), one table for every test of it: the rule
// itself, each way of pasting into a field, and the window's calculation
// after a paste.
#pragma once

#include <QList>
#include <QString>

struct PasteCase {
  const char* name;
  QString pasted;
  QString kept;
};

inline const QList<PasteCase>& PasteCases() {
  static const QList<PasteCase> cases = {
      {"spreadsheet cell: LF", QStringLiteral("1000\n"), QStringLiteral("1000")},
      {"CR LF", QStringLiteral("1000\r\n"), QStringLiteral("1000")},
      {"CR alone", QStringLiteral("1000\r2000"), QStringLiteral("1000")},
      {"break first keeps nothing", QStringLiteral("\n1000"), QString()},
      {"two lines: the first", QStringLiteral("100\n200"), QStringLiteral("100")},
      {"NUL ends the text", QStringLiteral("12") + QChar(0) + QStringLiteral("34"),
       QStringLiteral("12")},
      {"line separator", QStringLiteral("1000\u20282000"), QStringLiteral("1000")},
      {"paragraph separator", QStringLiteral("1000\u2029"), QStringLiteral("1000")},
      {"no break: all of it", QStringLiteral(" 1 000 "), QStringLiteral(" 1 000 ")},
      {"blanks around stay", QStringLiteral(" 1000 "), QStringLiteral(" 1000 ")},
      {"tab is no break", QStringLiteral("1\t2"), QStringLiteral("1\t2")},
      {"empty", QString(), QString()},
  };
  return cases;
}
