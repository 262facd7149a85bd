#include "desktop/leftovers.h"

#include "desktop/boundedchild.h"
#include "desktop/runtimefolder.h"

namespace desktop {

void TidyUp() noexcept {
  KillBoundedChild();
  RemoveMadeRuntimeFolders();
}

}  // namespace desktop
