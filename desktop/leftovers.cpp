/*
 * Ends child processes first, then removes the runtime folders made.
 */
#include "desktop/leftovers.h"

#include "desktop/boundedchild.h"
#include "desktop/runtimefolder.h"

namespace desktop {

void TidyUp() noexcept {
  KillBoundedChildren();
  RemoveMadeRuntimeFolders();
}

}  // namespace desktop
