// What the program does before Qt starts, so that a desktop that lacks
// something or gets something wrong can neither hang it, nor kill it, nor
// make it leave anything behind: a message bus that never answers or none at
// all, an address space too small for Qt's helper threads' default stacks, a
// standard error that nobody reads, a session end that comes before the
// window is up, and no runtime folder.
#pragma once

namespace toolkit {

// Call first, before the Qt application exists.
void PrepareDesktopStart();

}  // namespace toolkit
