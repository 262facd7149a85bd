#include "desktop/sessionbus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "desktop/buses.h"
#include "desktop/display.h"
#include "desktop/messages.h"

namespace desktop {

namespace {

constexpr const char* kSessionVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* kAccessibilityVariable = "AT_SPI_BUS_ADDRESS";
// An address of no kind the message bus library knows ("Unknown address
// type"): Qt's connection to it fails at once, and with an address given the
// library neither looks for another bus nor starts a daemon of its own.
constexpr const char* kNoBus = "disabled:";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A path as a bus address value: bytes outside the plain set as %XX.
std::string EscapedValue(const std::string& value) {
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
        (byte >= 'A' && byte <= 'Z') || std::strchr("-_/.\\*", c) != nullptr) {
      out += c;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

bool IsSocket(const std::string& path) {
  struct stat info = {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::string SessionBusAddress() {
  const std::string named = Variable(kSessionVariable);
  if (!named.empty()) return named;
  // Without an address the library looks for the user's bus in the runtime
  // folder and, failing that, starts a daemon of its own.
  const std::string runtime = Variable("XDG_RUNTIME_DIR");
  if (!runtime.empty() && IsSocket(runtime + "/bus")) {
    return "unix:path=" + EscapedValue(runtime + "/bus");
  }
  return "";
}

namespace {

// Whether the session bus at `address` is one to prove; says why not when it
// is one the program will not use.
bool WorthProving(const std::string& address) {
  // No bus at all: none is used, and none is started.
  if (address.empty() || address == kNoBus) return false;
  if (address.find("autolaunch:") == std::string::npos) return true;
  Say("the session bus (" + std::string(kSessionVariable) + " \"" + Escaped(address) +
      "\") is left out for this run, and accessibility with it: the program starts no bus "
      "of its own.");
  return false;
}

void LeaveOutFailedBuses(const std::string& address, const BusProof& session,
                         const std::string& rootWindowBus, int timeoutMs) {
  const bool named = !Variable(kSessionVariable).empty();
  if (!session.proven && !session.why.empty()) {
    Say("the session bus (" +
        (named ? std::string(kSessionVariable) + " \"" : std::string("the user's bus \"")) +
        Escaped(address) +
        "\") is left out for this run, and accessibility with it: " + session.why + ".");
  }
  // Qt connects to exactly the bus that was proven, or to none.
  ::setenv(kSessionVariable, session.proven ? address.c_str() : kNoBus, 1);

  std::string leftOut;
  const auto prove = [&](const std::string& where, const std::string& bus) {
    const BusProof proof = ProveBus(bus, timeoutMs);
    if (!proof.proven) leftOut = where + " \"" + Escaped(bus) + "\"): " + proof.why;
  };
  const std::string given = Variable(kAccessibilityVariable);
  if (!given.empty()) {
    // Qt takes this one before any other, session bus or none.
    prove("the accessibility bus (AT_SPI_BUS_ADDRESS", given);
  } else if (session.proven) {
    if (!session.why.empty()) {
      leftOut = "the accessibility bus launcher (org.a11y.Bus on the session bus): " + session.why;
    } else if (session.accessibilityOn) {
      prove("the accessibility bus (from org.a11y.Bus", session.accessibilityAddress);
    }
    if (leftOut.empty() && !rootWindowBus.empty()) {
      prove("the accessibility bus (the X root window's AT_SPI_BUS", rootWindowBus);
    }
  }
  if (!leftOut.empty()) {
    Say("accessibility is left out for this run: " + leftOut + ".");
    ::setenv(kAccessibilityVariable, kNoBus, 1);
  }
}

}  // namespace

void ProveBuses(const std::string& rootWindowBus, int timeoutMs) {
  const std::string address = SessionBusAddress();
  BusProof session;
  if (WorthProving(address)) session = SessionBusProof(address).Result(timeoutMs);
  LeaveOutFailedBuses(address, session, rootWindowBus, timeoutMs);
}

std::string ProveDisplayAndBuses(int displayTimeoutMs, int busTimeoutMs) {
  const std::string address = SessionBusAddress();
  std::unique_ptr<SessionBusProof> pending;
  if (WorthProving(address)) pending = std::make_unique<SessionBusProof>(address);
  const DisplayProof display = ProveDisplay(displayTimeoutMs);
  if (!display.silent.empty()) return display.silent;
  BusProof session;
  if (pending != nullptr) session = pending->Result(busTimeoutMs);
  LeaveOutFailedBuses(address, session, display.accessibilityBus, busTimeoutMs);
  return "";
}

}  // namespace desktop
