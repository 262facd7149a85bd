#include "desktop/buses.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "desktop/boundedchild.h"

namespace desktop {

namespace {

// What the child reports, one mark per step passed:
//   o  connected       h  Hello answered     c  the call answered
//   n  org.a11y.Bus has an owner
//   l  the launcher answered; e  accessibility is on
//   a<address>\n  the accessibility bus's address
//   !<text>\n  libdbus's own words for a step that failed

void Failed(int report, const DBusError& error) {
  Mark(report, "!");
  Mark(report, error.message != nullptr ? error.message : "unknown failure");
  Mark(report, "\n");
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
  Mark(report, "o");
  if (!dbus_bus_register(connection, &error)) {
    Failed(report, error);
    return nullptr;
  }
  Mark(report, "h");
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
  if (Call(connection, report, kBus, kBusPath, kBus, "GetId") != nullptr) Mark(report, "c");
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
  Mark(report, "c");
  if (!owned) return;
  Mark(report, "n");
  // The same questions, in the same order, as Qt's accessibility asks.
  const bool on = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr ||
                  LauncherSaysOn(connection, report, "ScreenReaderEnabled") ||
                  LauncherSaysOn(connection, report, "IsEnabled");
  Mark(report, on ? "le" : "l");
  if (!on) return;
  DBusMessage* reply = Call(connection, report, kLauncher, kLauncherPath, kLauncher, "GetAddress");
  const char* found = nullptr;
  if (reply == nullptr || !FirstArgument(reply, DBUS_TYPE_STRING, &found)) return;
  Mark(report, "a");
  Mark(report, found);
  Mark(report, "\n");
}

std::string Seconds(int timeoutMs) {
  return timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s"
                               : std::to_string(timeoutMs) + " ms";
}

BusProof Read(const ChildReport& child, int timeoutMs, bool session) {
  BusProof proof;
  const std::string& text = child.text;
  const std::size_t failure = text.find('!');
  const std::string marks = text.substr(0, failure);
  const auto passed = [&](char mark) { return marks.find(mark) != std::string::npos; };
  std::string cause;
  if (failure != std::string::npos) {
    cause = text.substr(failure + 1, text.find('\n', failure) - failure - 1);
  }
  const std::string within = " within " + Seconds(timeoutMs);
  if (!passed('o')) {
    proof.why = !cause.empty() ? cause : "it took no connection" + within;
  } else if (!passed('h')) {
    proof.why = !cause.empty() ? "its handshake or Hello failed: " + cause
                               : "it did not answer the handshake and Hello" + within;
  } else if (!passed('c')) {
    proof.why = !cause.empty() ? "its first call failed: " + cause
                               : "it answered Hello but no call after it" + within;
  } else {
    proof.proven = true;
  }
  if (!session || !proof.proven) return proof;
  proof.launcherRuns = passed('n');
  proof.launcherAnswered = passed('l');
  proof.accessibilityOn = passed('e');
  if (const std::size_t at = marks.find('a'); at != std::string::npos) {
    proof.accessibilityAddress = marks.substr(at + 1, marks.find('\n', at) - at - 1);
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

SessionBusProof::SessionBusProof(const std::string& address)
    : child_([&](int report) { ProveSessionInChild(address, report); }) {}

SessionBusProof::~SessionBusProof() = default;

BusProof SessionBusProof::Result(int timeoutMs) {
  return Read(child_.Wait(timeoutMs), timeoutMs, true);
}

}  // namespace desktop
