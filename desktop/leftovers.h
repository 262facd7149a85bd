// What the program has made outside itself and must undo on every way out,
// the ones that run no exit handlers included.
#pragma once

namespace desktop {

// Kills a proof's child group still running and removes the runtime folders
// this run made. Safe in a signal handler; the normal exit does the same
// through exit handlers.
void TidyUp() noexcept;

}  // namespace desktop
