/*
 * Cuts a text in one forward scan.
 */
#include "toolkit/editing/pastedline.h"

#include <algorithm>

namespace toolkit {

QString PastedLine(QStringView pasted) {
  const auto end = std::find_if(pasted.begin(), pasted.end(), [](QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator || c == QChar::Null;
  });
  // Without a break, end is pasted.end() and the whole text is kept.
  return pasted.first(end - pasted.begin()).toString();
}

}  // namespace toolkit
