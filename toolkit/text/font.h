// Makes a font family usable when the system's font configuration lacks it
// but a known package ships it elsewhere.
#pragma once

#include <QString>
#include <QStringList>

namespace toolkit {

// Registers the first of `files` that exists when no installed font has the
// family `family`. Returns whether the family is available afterwards.
bool EnsureFontFamily(const QString& family, const QStringList& files);

// The same for the desktop fonts a layout may name (Tahoma and its kin),
// which Debian ships in Wine's font package outside fontconfig's folders.
bool EnsureDesktopFont(const QString& family);

}  // namespace toolkit
