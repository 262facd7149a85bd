// The per-user runtime folder Qt makes in the temporary folder when the
// desktop names none (XDG_RUNTIME_DIR unset, as on a bare X session or a
// remote X connection). Qt makes it at start-up only to look for a file
// there and never removes it; the program removes it again when it made it.
#pragma once

namespace toolkit {

// Call before the Qt application exists: notes whether Qt is about to make
// the folder, and removes it at a normal exit.
void NoteRuntimeFolderFallback();

// Removes the folder if this run made it and it is still empty. Safe in a
// signal handler, for the ways out that do not run exit handlers.
void RemoveRuntimeFolderFallback() noexcept;

}  // namespace toolkit
