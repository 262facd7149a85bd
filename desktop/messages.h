// The program's own lines on standard error: each starts with the program's
// name, which is escaped once at start so that a name holding terminal
// control characters is never written raw.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// Takes the program's name from argv[0] (its last part), escaping every byte
// below 0x20, 0x7f and the backslash as \xNN. Call first in main.
void NoteProgramName(const char* argv0);

// The escaped name ("budget" until NoteProgramName has run).
const char* ProgramName() noexcept;

// `text` with control bytes escaped as above, for quoting what the desktop
// handed the program (an address, a display name) in a line.
std::string Escaped(std::string_view text);

// Writes "<name>: <line>\n" in one write, unbuffered: a closed standard
// error is no matter, and so is being in a signal handler. `line` is the
// program's own text; whatever it quotes is escaped already.
void Say(std::string_view line) noexcept;

// Where Say writes: standard error unless the platform's start has it
// captured (see platformstart.h).
void SetMessageDescriptor(int descriptor) noexcept;

}  // namespace desktop
