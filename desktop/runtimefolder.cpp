#include "desktop/runtimefolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <cstring>
#include <string>

namespace desktop {

namespace {

// Kept as plain bytes so that a signal handler can use them.
char madeFolders[2][4096] = {};

void NoteIfMissing(const QByteArray& path, char (&slot)[4096]) {
  struct stat info = {};
  if (path.isEmpty() || ::lstat(path.constData(), &info) == 0 || errno != ENOENT) return;
  if (static_cast<std::size_t>(path.size()) >= sizeof slot) return;
  std::memcpy(slot, path.constData(), static_cast<std::size_t>(path.size()) + 1);
}

// What Qt accepts as the runtime folder: a real folder of this user's,
// open to no one else.
bool Usable(const QByteArray& path) {
  struct stat info = {};
  return !path.isEmpty() && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

}  // namespace

void NoteRuntimeFolder() {
  const QByteArray named = qgetenv("XDG_RUNTIME_DIR");
  NoteIfMissing(named, madeFolders[0]);
  if (Usable(named)) return;
  // Qt's own fallback: the temporary folder, "runtime-" and the user's name.
  const passwd* user = ::getpwuid(::geteuid());
  const QByteArray name =
      user != nullptr ? QByteArray(user->pw_name) : QByteArray::number(::geteuid());
  NoteIfMissing(QFile::encodeName(QDir::tempPath()) + "/runtime-" + name, madeFolders[1]);
  if (madeFolders[0][0] != '\0' || madeFolders[1][0] != '\0') {
    std::atexit([] { RemoveMadeRuntimeFolders(); });
  }
}

void RemoveMadeRuntimeFolders() noexcept {
  // rmdir leaves a folder that something has put a file in.
  for (const char* folder : madeFolders) {
    if (folder[0] != '\0') ::rmdir(folder);
  }
}

}  // namespace desktop
