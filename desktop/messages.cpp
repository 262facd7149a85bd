/*
 * Builds each message in a fixed buffer on the stack and sends it with one write, using a name and
 * a descriptor kept in file-wide variables. The name is escaped once, when it is noted, so writing
 * a line needs no allocation.
 */
#include "desktop/messages.h"

#include <unistd.h>

#include <cstring>

namespace desktop {

namespace {

// Kept as plain bytes so that a signal handler can write it.
char programName[256] = "budget";
int messageDescriptor = STDERR_FILENO;

// Bytes from 0x80 up pass, so UTF-8 text stays readable. The backslash is escaped so that a
// literal \x1b in the text cannot pass for an escaped byte.
bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7f || byte == '\\'; }

void AppendEscaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsEscape(byte)) {
      AppendEscaped(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

void NoteProgramName(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return;
  const char* slash = std::strrchr(argv0, '/');
  // With nothing after the last slash the whole argument is kept: "/opt/app" gives "app",
  // "/opt/app/" stays as it is.
  const char* name = slash != nullptr && slash[1] != '\0' ? slash + 1 : argv0;
  const std::string escaped = Escaped(name).substr(0, sizeof programName - 1);
  std::memcpy(programName, escaped.c_str(), escaped.size() + 1);
}

const char* ProgramName() noexcept { return programName; }

void SetMessageDescriptor(int descriptor) noexcept { messageDescriptor = descriptor; }

void Say(std::string_view line) noexcept {
  char bytes[2048];
  std::size_t length = 0;
  const auto append = [&](std::string_view part) {
    // One byte stays reserved for the newline, so a longer line is cut at 2047 bytes and still
    // ends.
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

}  // namespace desktop
