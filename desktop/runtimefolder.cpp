#include "desktop/runtimefolder.h"

#include <pwd.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>

namespace toolkit {

namespace {

// Kept as plain bytes so that a signal handler can use it.
char madeFolder[4096] = {};

}  // namespace

void NoteRuntimeFolderFallback() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  // Qt's own fallback: the temporary folder, "runtime-" and the user's name.
  const passwd* user = ::getpwuid(::geteuid());
  const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") +
                         QString::fromLocal8Bit(user != nullptr ? user->pw_name : "");
  if (QFileInfo::exists(folder)) return;
  const QByteArray path = QFile::encodeName(folder);
  if (static_cast<std::size_t>(path.size()) >= sizeof madeFolder) return;
  std::memcpy(madeFolder, path.constData(), static_cast<std::size_t>(path.size()));
  std::atexit([] { RemoveRuntimeFolderFallback(); });
}

void RemoveRuntimeFolderFallback() noexcept {
  // rmdir leaves a folder that something has put a file in.
  if (madeFolder[0] != '\0') ::rmdir(madeFolder);
}

}  // namespace toolkit
