/*
 * Adjusts process-wide state for the start-up and writes the program's own messages. The
 * adjustments cover environment variables, the handling of SIGPIPE, the standard descriptors, the
 * stack limit and the default stack size of new threads. Shrinking the thread stacks records the
 * old size in a file-wide variable, from which the restore puts it back. Messages take their name
 * and descriptor from file-wide variables too, so the name has to be noted before the first
 * message.
 */
#include "desktop/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace desktop {

namespace {

// Kept as plain bytes so that a signal handler can write it.
char programName[256] = "";
int messageDescriptor = STDERR_FILENO;

bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7f || byte == '\\'; }

constexpr std::size_t kThreadStack = 512 * 1024;
std::size_t defaultStack = 0;  // the size put back; 0 while nothing changed

// The start-up's deepest call (fontconfig's parse) fits in 96 KiB: it is
// given far more where the hard limit allows, and refused below a margin.
constexpr rlim_t kStackWanted = 1024 * 1024;
constexpr rlim_t kStackNeeded = 256 * 1024;

std::string KiB(rlim_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

}  // namespace

void AppendHex(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsEscape(byte)) {
      out += "\\x";
      AppendHex(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

void NoteProgramName(const char* argv0, const char* fallback) {
  const char* name = fallback;
  if (argv0 != nullptr && *argv0 != '\0') {
    const char* slash = std::strrchr(argv0, '/');
    name = slash != nullptr && slash[1] != '\0' ? slash + 1 : argv0;
  }
  // Cut to 255 bytes so that the terminating zero copied with it still fits.
  const std::string escaped = Escaped(name).substr(0, sizeof programName - 1);
  std::memcpy(programName, escaped.c_str(), escaped.size() + 1);
}

const char* ProgramName() noexcept { return programName; }

void SetMessageDescriptor(int descriptor) noexcept { messageDescriptor = descriptor; }

void Say(std::string_view line) noexcept {
  char bytes[2048];
  std::size_t length = 0;
  const auto append = [&](std::string_view part) {
    // Leaves room for the newline, whatever the length of the name and line.
    const std::size_t room = sizeof bytes - 1 - length;
    const std::size_t taken = part.size() < room ? part.size() : room;
    std::memcpy(bytes + length, part.data(), taken);
    length += taken;
  };
  append(programName);
  append(": ");
  append(line);
  bytes[length++] = '\n';
  [[maybe_unused]] const ssize_t written = ::write(messageDescriptor, bytes, length);
}

// Without this, a file or socket opened later could land on descriptor 0, 1 or 2 and receive what
// is meant for standard error.
void OpenStandardDescriptors() {
  // As OpenSSH's sanitise_stdfd: /dev/null opened once, duplicated onto
  // those of 0-2 that are closed.
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0) return;
  // With standard input closed, the open above has itself returned 0 and filled that gap; the loop
  // then fills 1 and 2 where needed.
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFL) < 0 && errno == EBADF) ::dup2(null, descriptor);
  }
  // A value from 0 to 2 now serves as a standard descriptor and has to stay open.
  if (null > STDERR_FILENO) ::close(null);
}

void Utf8WhenNoLocaleIsNamed() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, which is why LANG is set below with overwriting on.
    if (value != nullptr && *value != '\0') return;
  }
  ::setenv("LANG", "C.UTF-8", 1);
}

void NoOtherToolkitAccessibilityBridge() { ::setenv("NO_AT_BRIDGE", "1", 1); }

void ComposeKeyWithoutInputMethod() {
  ::setenv("QT_IM_MODULE", "compose", 1);
  // Qt 6.8 takes this list before QT_IM_MODULE.
  ::unsetenv("QT_IM_MODULES");
}

// A write to a pipe or socket whose reader is gone then fails with EPIPE instead of killing the
// process. An ignored signal stays ignored across exec, so programs started from here inherit
// this.
void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

// A thread's stack takes its full size from the address space, used or not: sixteen threads at 8
// MiB reserve 128 MiB, at 512 KiB only 8 MiB. Threads already running keep their stacks, and
// without a limit nothing changes.
void ShrinkThreadStacksUnderAddressLimit() {
  rlimit limit = {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  pthread_attr_t defaults;
  if (::pthread_getattr_default_np(&defaults) != 0) return;
  std::size_t stack = 0;
  if (::pthread_attr_getstacksize(&defaults, &stack) == 0 && stack > kThreadStack &&
      ::pthread_attr_setstacksize(&defaults, kThreadStack) == 0 &&
      ::pthread_setattr_default_np(&defaults) == 0) {
    // Recorded only once the smaller size is in force. A second call finds the size no longer
    // above kThreadStack and so keeps the first value.
    defaultStack = stack;
  }
  ::pthread_attr_destroy(&defaults);
}

void RestoreThreadStacks() {
  if (defaultStack == 0) return;
  pthread_attr_t defaults;
  if (::pthread_getattr_default_np(&defaults) != 0) return;
  if (::pthread_attr_setstacksize(&defaults, defaultStack) == 0) {
    ::pthread_setattr_default_np(&defaults);
  }
  ::pthread_attr_destroy(&defaults);
  defaultStack = 0;
}

bool EnoughStackForStart() {
  rlimit limit = {};
  // A limit that cannot be read counts as enough.
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= kStackWanted) {
    return true;
  }
  // The soft limit can rise only as far as the hard one. From a soft limit of 128 KiB, a hard
  // limit of 512 KiB gives 512 KiB and the start goes on; a hard limit of 200 KiB gives 200 KiB
  // and the start is refused.
  const rlim_t raised = std::min(limit.rlim_max, kStackWanted);
  if (raised > limit.rlim_cur) {
    rlimit wider = limit;
    wider.rlim_cur = raised;
    if (::setrlimit(RLIMIT_STACK, &wider) == 0) limit = wider;
  }
  // The C library sized the threads' default stack from the limit the
  // process started with.
  pthread_attr_t defaults;
  if (::pthread_getattr_default_np(&defaults) == 0) {
    std::size_t stack = 0;
    // The default is only ever enlarged here; a larger one is left alone.
    if (::pthread_attr_getstacksize(&defaults, &stack) == 0 && stack < limit.rlim_cur &&
        ::pthread_attr_setstacksize(&defaults, limit.rlim_cur) == 0) {
      ::pthread_setattr_default_np(&defaults);
    }
    ::pthread_attr_destroy(&defaults);
  }
  // A failed raise is no error in itself: the limit now in force decides.
  if (limit.rlim_cur >= kStackNeeded) return true;
  Say("the window cannot be shown: the stack is limited to " + KiB(limit.rlim_cur) +
      " (ulimit -s), and the program needs " + KiB(kStackNeeded) + ".");
  return false;
}

// Gives a clause to append to an error message, naming the limit that may lie behind the error. It
// is empty for other errors and when the limit is infinite or unreadable, so callers can append it
// unconditionally.
std::string LimitBehind(int error) {
  rlimit limit = {};
  if (error == EAGAIN && ::getrlimit(RLIMIT_NPROC, &limit) == 0 &&
      limit.rlim_cur != RLIM_INFINITY) {
    return "; the limit on processes, ulimit -u, is " + std::to_string(limit.rlim_cur);
  }
  if (error == ENOMEM && ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return "; the limit on the address space, ulimit -v, is " + KiB(limit.rlim_cur);
  }
  return "";
}

void IgnoreInvalidScaleFactor() {
  const char* given = std::getenv("QT_SCALE_FACTOR");
  if (given == nullptr || *given == '\0') return;
  char* end = nullptr;
  const double factor = std::strtod(given, &end);
  // The whole text has to be one number: "1.5x" stops at the x, "abc" yields none, "inf" is not
  // finite, and "0" is not positive.
  if (end != given && *end == '\0' && std::isfinite(factor) && factor > 0) return;
  // Said before the variable is removed, since the quoted text lies in the environment itself.
  Say("QT_SCALE_FACTOR \"" + Escaped(given) +
      "\" is not a positive number and is ignored; the window comes at its normal size.");
  ::unsetenv("QT_SCALE_FACTOR");
}

}  // namespace desktop
