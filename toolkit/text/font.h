// The fonts a stored layout names, made in one place: the family is made
// usable on first use when the system's font configuration lacks it but a
// known package ships it elsewhere (the classic desktop fonts, which Debian
// ships in Wine's font package outside fontconfig's folders).
#pragma once

#include <QFont>
#include <QString>

namespace toolkit {

// A font of `family` whose em height is `height` pixels when `height` is
// negative (the character height, internal leading excluded). The first
// font of a family registers it when no installed font has it; the form
// asks for its font before its controls exist, so that no font resolved
// already is resolved again.
QFont LayoutFont(const QString& family, int height);

}  // namespace toolkit
