#include "toolkit/owntexts.h"

namespace toolkit {

QString OwnText(const char* source, const char* /*disambiguation*/, int /*n*/) {
  return QString::fromUtf8(source);
}

}  // namespace toolkit
