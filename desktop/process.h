// The process itself: the steps that make it safe before anything else
// runs, each a call of its own in main, in the order main makes them; and
// its one way of writing a line on standard error.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// The program's own lines on standard error: each starts with the program's
// name, which is escaped once at start so that a name holding terminal
// control characters is never written raw.

// Takes the program's name from argv[0] (its last part), escaping every byte
// below 0x20, 0x7f and the backslash as \xNN; `fallback` when argv[0] is
// missing or empty. Call first in main.
void NoteProgramName(const char* argv0, const char* fallback);

// The escaped name.
const char* ProgramName() noexcept;

// `text` with control bytes escaped as above, for quoting what the desktop
// handed the program (an address, a display name) in a line.
std::string Escaped(std::string_view text);

// Appends `byte` as two lower-case hexadecimal digits.
void AppendHex(std::string& out, unsigned char byte);

// Writes "<name>: <line>\n" in one write, unbuffered: a closed standard
// error is no matter, and so is being in a signal handler. `line` is the
// program's own text; whatever it quotes is escaped already.
void Say(std::string_view line) noexcept;

// Where Say writes: standard error unless the platform's start has it
// captured (see platformguard.h).
void SetMessageDescriptor(int descriptor) noexcept;

// The value of the environment variable `name`; empty when it is unset.
std::string EnvironmentValue(const char* name);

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

// Asks Qt for its own compose input context alone, on X11 and on Wayland,
// in place of an input method server (ibus, fcitx, named by QT_IM_MODULE or
// Qt 6.8's QT_IM_MODULES) or the Wayland compositor's text input: Qt waits
// on a server without a bound, for its bus while it opens the display and
// for every key while the window is up. The compose key, dead keys and the
// keyboard's layout keep working; what only an input method gives (composed
// CJK text, full-width forms) is not offered. Set before Qt starts.
void ComposeKeyWithoutInputMethod();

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

// A stack limit (ulimit -s) below what the start-up needs would end it in a
// crash deep inside a library (fontconfig's parse of its configuration): the
// soft limit, to which the main thread's stack grows, is raised as far as
// the hard limit allows, and threads are given stacks of that size too.
// When even the hard limit is too small, says so in one line and returns
// false: the program then ends with exit code 1. Call before anything else
// that runs deep.
bool EnoughStackForStart();

// The limit that most likely made a call fail with `error`: for EAGAIN the
// one on processes (it counts threads too), for ENOMEM the one on the
// address space, as "; the limit on processes, ulimit -u, is 1"; empty when
// that limit is not set.
std::string LimitBehind(int error);

// QT_SCALE_FACTOR that is not a positive number (zero, negative, text)
// would make Qt lay the window out at no size or crash at the first paint:
// it is removed, with one line saying so, and the window comes at its
// normal size.
void IgnoreInvalidScaleFactor();

}  // namespace desktop
