// The steps that make the process safe before anything else runs, each a
// call of its own in main, in the order main makes them.
#pragma once

namespace desktop {

// Descriptors 0, 1 and 2 that are closed (a launcher or service started the
// program with `<&- >&- 2>&-`) are opened on /dev/null, so that the first
// sockets opened never become "standard error": a Qt warning would go into
// the display's connection. Call first.
void OpenStandardDescriptors();

// With no locale named at all the characters are the "C" locale's ASCII. Qt
// then takes C.UTF-8 for them itself, and from Qt 6.8 (Debian 13) on says so
// in four lines on stderr; named first, C.UTF-8 is taken quietly.
void Utf8WhenNoLocaleIsNamed();

// Qt's GTK platform theme loads GTK, whose own accessibility bridge would
// put a second, empty application of this name on the accessibility bus
// beside the one Qt's bridge shows; set before Qt loads the theme.
void NoOtherToolkitAccessibilityBridge();

// A standard error whose reader has gone must not end the program at the
// first warning Qt writes there.
void IgnoreBrokenPipe();

// Under a limit on the address space (ulimit -v), a thread whose stack is
// reserved at the default size of 8 MiB may fail to start, and Qt then
// waits for ever on its message bus thread. The threads Qt starts while the
// window comes (the display's event reader, the message bus) get stacks of
// 512 KiB, far more than they use; RestoreThreadStacks puts the default
// back for any thread started later. Nothing changes without such a limit.
void ShrinkThreadStacksUnderAddressLimit();
void RestoreThreadStacks();

// QT_SCALE_FACTOR that is not a positive number (zero, negative, text)
// would make Qt lay the window out at no size or crash at the first paint:
// it is removed, with one line saying so, and the window comes at its
// normal size.
void IgnoreInvalidScaleFactor();

}  // namespace desktop
