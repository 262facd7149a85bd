// The program's part in the X clipboard, ended as the run ends. Qt hands
// what the program owns to the clipboard manager as it closes, and waits up
// to 5 s for the manager, the window already gone; here the manager is
// given a short bound, and the selections are then left, so that Qt finds
// nothing to hand over and ends at once.
#pragma once

#include <chrono>

namespace toolkit {

// Call once the last window is closed, before the application object goes:
// a clipboard manager that answers within `bound` keeps what was copied
// past the program's end; one that does not is said in one line. Does
// nothing where the program owns no selection, or not on X11.
void LeaveClipboard(std::chrono::milliseconds bound);

}  // namespace toolkit
