#include "desktop/buses.h"

#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "desktop/boundedchild.h"
#include "desktop/display.h"
#include "desktop/process.h"

namespace desktop {

namespace {

// What the child reports, one line per step passed: "connected", "hello"
// (Hello answered), "called" (the call answered); for the session bus
// "launcher" (org.a11y.Bus has an owner), "launcher-answered",
// "accessibility-on" and "accessibility-address=<address>", after which the
// accessibility bus's own proof follows with a bound of its own, its lines
// prefixed "accessibility-"; and "failed=<libdbus's own words>" for a step
// that failed, after which that bus's proof reports nothing more.

// The prefix of the lines of the bus being proven: none for the bus asked
// about, "accessibility-" for the accessibility bus the session bus's
// launcher named.
thread_local const char* linePrefix = "";

void Step(int report, const char* key, std::string_view value = {}) {
  Report(report, std::string(linePrefix) + key, value);
}

void Failed(int report, const DBusError& error) {
  Step(report, "failed", error.message != nullptr ? error.message : "unknown failure");
}

// The first argument of a reply, looking inside a variant.
bool FirstArgument(DBusMessage* reply, int type, void* value) {
  DBusMessageIter args;
  if (!dbus_message_iter_init(reply, &args)) return false;
  DBusMessageIter inner;
  if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
    dbus_message_iter_recurse(&args, &inner);
    args = inner;
  }
  if (dbus_message_iter_get_arg_type(&args) != type) return false;
  dbus_message_iter_get_basic(&args, value);
  return true;
}

DBusMessage* Call(DBusConnection* connection, int report, const char* service, const char* path,
                  const char* interface, const char* method, const char* argument1 = nullptr,
                  const char* argument2 = nullptr, bool failureSaid = true) {
  DBusMessage* call = dbus_message_new_method_call(service, path, interface, method);
  if (call == nullptr) return nullptr;
  if (argument2 != nullptr) {
    dbus_message_append_args(call, DBUS_TYPE_STRING, &argument1, DBUS_TYPE_STRING, &argument2,
                             DBUS_TYPE_INVALID);
  } else if (argument1 != nullptr) {
    dbus_message_append_args(call, DBUS_TYPE_STRING, &argument1, DBUS_TYPE_INVALID);
  }
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(connection, call, DBUS_TIMEOUT_INFINITE, &error);
  if (reply == nullptr && failureSaid) Failed(report, error);
  return reply;
}

// Connect, authenticate and Hello, in the child. Returns the connection.
DBusConnection* Connect(const std::string& address, int report) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (connection == nullptr) {
    Failed(report, error);
    return nullptr;
  }
  Step(report, "connected");
  if (!dbus_bus_register(connection, &error)) {
    Failed(report, error);
    return nullptr;
  }
  Step(report, "hello");
  return connection;
}

constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kLauncher = "org.a11y.Bus";
constexpr const char* kLauncherPath = "/org/a11y/bus";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

void ProveInChild(const std::string& address, int report) {
  DBusConnection* connection = Connect(address, report);
  if (connection == nullptr) return;
  if (Call(connection, report, kBus, kBusPath, kBus, "GetId") != nullptr) Step(report, "called");
}

bool LauncherSaysOn(DBusConnection* connection, int report, const char* property) {
  // An error is an answer too: the launcher is alive, the property off.
  DBusMessage* reply = Call(connection, report, kLauncher, kLauncherPath, kProperties, "Get",
                            "org.a11y.Status", property, false);
  dbus_bool_t on = false;
  return reply != nullptr && FirstArgument(reply, DBUS_TYPE_BOOLEAN, &on) && on;
}

void ProveSessionInChild(const std::string& address, int report) {
  DBusConnection* connection = Connect(address, report);
  if (connection == nullptr) return;
  DBusMessage* owner = Call(connection, report, kBus, kBusPath, kBus, "NameHasOwner", kLauncher);
  dbus_bool_t owned = false;
  if (owner == nullptr || !FirstArgument(owner, DBUS_TYPE_BOOLEAN, &owned)) return;
  Report(report, "called");
  if (!owned) return;
  Report(report, "launcher");
  // The same questions, in the same order, as Qt's accessibility asks.
  const bool on = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr ||
                  LauncherSaysOn(connection, report, "ScreenReaderEnabled") ||
                  LauncherSaysOn(connection, report, "IsEnabled");
  Report(report, "launcher-answered");
  if (on) Report(report, "accessibility-on");
  if (!on) return;
  DBusMessage* reply = Call(connection, report, kLauncher, kLauncherPath, kLauncher, "GetAddress");
  const char* found = nullptr;
  if (reply == nullptr || !FirstArgument(reply, DBUS_TYPE_STRING, &found)) return;
  Report(report, "accessibility-address", found);
  // Qt connects there next: proven here, its bound from now.
  NextBound(report);
  linePrefix = "accessibility-";
  ProveInChild(found, report);
}

std::string Seconds(int timeoutMs) {
  return timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s"
                               : std::to_string(timeoutMs) + " ms";
}

// What the session bus's proof found of the accessibility bus launcher.
struct SessionBusProof : BusProof {
  bool launcherRuns = false;         // org.a11y.Bus has an owner on the bus
  bool launcherAnswered = false;     // it answered whether accessibility is on
  bool accessibilityOn = false;      // it is on (or QT_LINUX_ACCESSIBILITY_ALWAYS_ON)
  std::string accessibilityAddress;  // its GetAddress answer, when on
  // The accessibility bus at that address, proven by the same child with a
  // bound of its own from the moment the address came.
  BusProof accessibility;
};

// One bus's steps, its lines' keys starting with `prefix`.
BusProof ReadSteps(const ChildReport& child, const std::string& prefix, const std::string& within) {
  BusProof proof;
  const std::string cause = child.Value(prefix + "failed");
  if (!child.Has(prefix + "connected")) {
    proof.why = !cause.empty() ? cause : "it took no connection" + within;
  } else if (!child.Has(prefix + "hello")) {
    proof.why = !cause.empty() ? "its handshake or Hello failed: " + cause
                               : "it did not answer the handshake and Hello" + within;
  } else if (!child.Has(prefix + "called")) {
    proof.why = !cause.empty() ? "its first call failed: " + cause
                               : "it answered Hello but no call after it" + within;
  } else {
    proof.proven = true;
  }
  return proof;
}

SessionBusProof Read(const ChildReport& child, int timeoutMs, bool session) {
  SessionBusProof proof;
  const std::string cause = child.Value("failed");
  const std::string within = " within " + Seconds(timeoutMs);
  static_cast<BusProof&>(proof) = ReadSteps(child, "", within);
  if (!session || !proof.proven) return proof;
  proof.launcherRuns = child.Has("launcher");
  proof.launcherAnswered = child.Has("launcher-answered");
  proof.accessibilityOn = child.Has("accessibility-on");
  proof.accessibilityAddress = child.Value("accessibility-address");
  if (!proof.accessibilityAddress.empty()) {
    proof.accessibility = ReadSteps(child, "accessibility-", within);
  }
  if (proof.launcherRuns && !proof.launcherAnswered) {
    proof.why = !cause.empty() ? cause : "it did not answer" + within;
  } else if (proof.accessibilityOn && proof.accessibilityAddress.empty()) {
    proof.why = !cause.empty() ? cause : "it did not say where the bus is" + within;
  }
  return proof;
}

}  // namespace

BusProof ProveBus(const std::string& address, int timeoutMs) {
  return Read(RunBounded(timeoutMs, [&](int report) { ProveInChild(address, report); }), timeoutMs,
              false);
}

namespace {

constexpr const char* kSessionVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* kAccessibilityVariable = "AT_SPI_BUS_ADDRESS";
// An address of no kind the message bus library knows ("Unknown address
// type"): Qt's connection to it fails at once, and with an address given the
// library neither looks for another bus nor starts a daemon of its own.
constexpr const char* kNoBus = "disabled:";

// A path as a bus address value: bytes outside the plain set as %XX.
std::string EscapedValue(const std::string& value) {
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
        (byte >= 'A' && byte <= 'Z') || std::strchr("-_/.\\*", c) != nullptr) {
      out += c;
    } else {
      out += '%';
      AppendHex(out, byte);
    }
  }
  return out;
}

bool IsSocket(const std::string& path) {
  struct stat info = {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The session bus the message bus library would connect to: the named
// address, else the user's bus in the runtime folder; empty when there is
// none (the library would then start a daemon of its own).
std::string SessionBusAddress() {
  const std::string named = EnvironmentValue(kSessionVariable);
  if (!named.empty()) return named;
  // Without an address the library looks for the user's bus in the runtime
  // folder and, failing that, starts a daemon of its own.
  const std::string runtime = EnvironmentValue("XDG_RUNTIME_DIR");
  if (!runtime.empty() && IsSocket(runtime + "/bus")) {
    return "unix:path=" + EscapedValue(runtime + "/bus");
  }
  return "";
}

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

void LeaveOutFailedBuses(const std::string& address, const SessionBusProof& session,
                         const std::string& rootWindowBus, int timeoutMs) {
  const bool named = !EnvironmentValue(kSessionVariable).empty();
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
  const std::string given = EnvironmentValue(kAccessibilityVariable);
  if (!given.empty()) {
    // Qt takes this one before any other, session bus or none.
    prove("the accessibility bus (AT_SPI_BUS_ADDRESS", given);
  } else if (session.proven) {
    if (!session.why.empty()) {
      leftOut = "the accessibility bus launcher (org.a11y.Bus on the session bus): " + session.why;
    } else if (session.accessibilityOn && !session.accessibility.proven) {
      leftOut = "the accessibility bus (from org.a11y.Bus \"" +
                Escaped(session.accessibilityAddress) + "\"): " + session.accessibility.why;
    }
    // The launcher's bus is the one it puts on the root window too: proven
    // once.
    const bool provenAlready =
        session.accessibility.proven && rootWindowBus == session.accessibilityAddress;
    if (leftOut.empty() && !rootWindowBus.empty() && !provenAlready) {
      prove("the accessibility bus (the X root window's AT_SPI_BUS", rootWindowBus);
    }
  }
  if (!leftOut.empty()) {
    Say("accessibility is left out for this run: " + leftOut + ".");
    ::setenv(kAccessibilityVariable, kNoBus, 1);
  }
}

}  // namespace

bool ProveDisplayAndBuses(int displayTimeoutMs, int busTimeoutMs,
                          const std::function<void()>& meanwhile) {
  const std::string address = SessionBusAddress();
  // The bus's child first, while the process has one thread.
  std::unique_ptr<BoundedChild> pending;
  if (WorthProving(address)) {
    pending = std::make_unique<BoundedChild>(
        busTimeoutMs, [&](int report) { ProveSessionInChild(address, report); });
  }
  // The X root window's AT_SPI_BUS, where Qt's accessibility looks last.
  PendingDisplayProof proving(displayTimeoutMs, "AT_SPI_BUS");
  if (meanwhile) meanwhile();
  const DisplayProof display = proving.Result();
  if (!display.silent.empty()) return false;
  SessionBusProof session;
  if (pending != nullptr) session = Read(pending->Wait(), busTimeoutMs, true);
  LeaveOutFailedBuses(address, session, display.rootProperty, busTimeoutMs);
  return true;
}

}  // namespace desktop
