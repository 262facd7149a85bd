// The per-user runtime folder Qt makes for itself when the desktop names no
// usable one: with XDG_RUNTIME_DIR unset, or naming a file, a folder of
// another owner or of another mode, Qt makes runtime-<user> in the temporary
// folder; a named folder that is missing Qt may make in its place. Qt makes
// it at start-up only to look for a file there and never removes it; the
// program removes what this run made.
#pragma once

namespace desktop {

// Call before the Qt application exists: notes which of those folders do
// not exist yet, and removes them at a normal exit.
void NoteRuntimeFolder();

// Removes the noted folders that this run made and that are still empty.
// Safe in a signal handler, for the ways out that run no exit handlers.
void RemoveMadeRuntimeFolders() noexcept;

}  // namespace desktop
