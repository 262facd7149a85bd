#include "toolkit/desktopstart.h"

#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "toolkit/runtimefolder.h"
#include "toolkit/sessionbus.h"
#include "toolkit/sessionend.h"

namespace toolkit {

namespace {

// Qt's own threads (the display's event reader, the message bus) need far
// less than the usual default stack of 8 MiB.
constexpr std::size_t kThreadStack = 512 * 1024;

// Under a limit on the address space (ulimit -v) a thread whose stack is
// reserved at the default size may fail to start, and Qt then waits for
// ever on its message bus thread.
void SmallThreadStacksUnderAddressLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  pthread_attr_t defaults;
  if (::pthread_getattr_default_np(&defaults) != 0) return;
  std::size_t stack = 0;
  if (::pthread_attr_getstacksize(&defaults, &stack) == 0 && stack > kThreadStack &&
      ::pthread_attr_setstacksize(&defaults, kThreadStack) == 0) {
    ::pthread_setattr_default_np(&defaults);
  }
  ::pthread_attr_destroy(&defaults);
}

// With no locale named at all the characters are the "C" locale's ASCII. Qt
// then takes C.UTF-8 for them itself, and from Qt 6.8 (Debian 13) on says so
// in four lines on stderr; named first, C.UTF-8 is taken quietly.
void Utf8WhenNoLocaleIsNamed() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return;
  }
  ::setenv("LANG", "C.UTF-8", 1);
}

}  // namespace

void PrepareDesktopStart() {
  // A standard error whose reader has gone must not end the program at the
  // first warning Qt writes there.
  std::signal(SIGPIPE, SIG_IGN);
  Utf8WhenNoLocaleIsNamed();
  CatchSessionEnd();
  SmallThreadStacksUnderAddressLimit();
  NoteRuntimeFolderFallback();
  AvoidUnusableSessionBus();
  // Qt's GTK platform theme loads GTK, whose own accessibility bridge would
  // put a second, empty application of this name on the accessibility bus
  // beside the one Qt's bridge shows; set before Qt loads the theme.
  ::setenv("NO_AT_BRIDGE", "1", 1);
}

}  // namespace toolkit
