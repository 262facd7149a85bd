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

// Reads the system's font configuration (fontconfig's files), which Qt's
// font database reads anyway when it first lists the fonts: about a third
// of the start-up's work, done before Qt starts, where the process would
// otherwise only wait on the display and the buses. Reads the environment
// and the files, and changes neither the environment nor the locale. What
// it fails to read it says on standard error (held back while Qt starts,
// desktop/platformguard.h); Qt's own read then finds the same.
void ReadFontConfiguration();

}  // namespace toolkit
