/*
 * Proves that a message bus answers, by letting a child process talk to it through libdbus while
 * the parent waits for a bounded time. The child writes a letter to a pipe as each step succeeds,
 * and Read turns the text that arrived into a BusProof, so a hang shows as the first letter that
 * is absent. ProveBus starts the child and waits in one call; SessionBusProof starts it on
 * construction and collects the answer in Result, and its child goes on to ask about the
 * accessibility bus. The letters and their order are a contract between the functions that write
 * them and Read.
 */
#include "desktop/busproof.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "desktop/boundedchild.h"

namespace desktop {

namespace {

// libdbus is in the process already (Qt's bus module links it); its calls are
// taken from there rather than linked, as the icon name takes libxcb's.
struct DBus {
  // decltype takes the signature from the header without referring to the symbol, so nothing here
  // needs libdbus at link time.
  decltype(&dbus_error_init) errorInit = nullptr;
  decltype(&dbus_connection_open_private) open = nullptr;
  decltype(&dbus_bus_register) registerOnBus = nullptr;
  decltype(&dbus_message_new_method_call) newCall = nullptr;
  decltype(&dbus_message_append_args) appendArgs = nullptr;
  decltype(&dbus_connection_send_with_reply_and_block) sendAndWait = nullptr;
  decltype(&dbus_message_iter_init) iterInit = nullptr;
  decltype(&dbus_message_iter_get_arg_type) argType = nullptr;
  decltype(&dbus_message_iter_recurse) recurse = nullptr;
  decltype(&dbus_message_iter_get_basic) getBasic = nullptr;

  // A single absent symbol counts as no library at all, so code past this check can call through
  // the pointers without testing them.
  bool Loaded() const {
    return errorInit && open && registerOnBus && newCall && appendArgs && sendAndWait && iterInit &&
           argType && recurse && getBasic;
  }
};

// The field's own type decides the cast and nothing compares it with the symbol, so name and field
// must be paired correctly by the caller. An absent symbol leaves null, which Loaded catches.
template <typename Function>
void Take(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
}

DBus LoadDBus() {
  DBus d;
  void* library = RTLD_DEFAULT;
  // One symbol stands for the whole library. If the global scope does not offer it, the library is
  // opened by its soname, and the handle is kept open because the pointers taken from it must stay
  // valid.
  if (dlsym(library, "dbus_connection_open_private") == nullptr) {
    library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return d;
  }
  Take(library, "dbus_error_init", d.errorInit);
  Take(library, "dbus_connection_open_private", d.open);
  Take(library, "dbus_bus_register", d.registerOnBus);
  Take(library, "dbus_message_new_method_call", d.newCall);
  Take(library, "dbus_message_append_args", d.appendArgs);
  Take(library, "dbus_connection_send_with_reply_and_block", d.sendAndWait);
  Take(library, "dbus_message_iter_init", d.iterInit);
  Take(library, "dbus_message_iter_get_arg_type", d.argType);
  Take(library, "dbus_message_iter_recurse", d.recurse);
  Take(library, "dbus_message_iter_get_basic", d.getBasic);
  return d;
}

// What the child reports, one mark per step passed:
//   o  connected       h  Hello answered     c  the call answered
//   n  org.a11y.Bus has an owner
//   l  the launcher answered; e  accessibility is on
//   a<address>\n  the accessibility bus's address
//   !<text>\n  libdbus's own words for a step that failed
void Mark(int report, std::string_view text) {
  // Written straight to the descriptor with no buffer, so a mark already stands when the next call
  // hangs. The result is dropped: a mark that did not get through reads as a step not passed.
  [[maybe_unused]] const ssize_t written = ::write(report, text.data(), text.size());
}

// Read takes the text before the first "!" as marks and the line after it as the cause, so a mark
// written after this would be lost. Call it only for a failure that ends the proof.
void Failed(int report, const DBusError& error) {
  Mark(report, "!");
  Mark(report, error.message != nullptr ? error.message : "unknown failure");
  Mark(report, "\n");
}

// The first argument of a reply, looking inside a variant.
bool FirstArgument(const DBus& d, DBusMessage* reply, int type, void* value) {
  // iterInit is false for a reply without arguments. The variant case serves Properties.Get, which
  // wraps its value; NameHasOwner and GetAddress return theirs bare. For a string, value receives
  // a pointer into the reply, valid as long as the reply is.
  DBusMessageIter args;
  if (!d.iterInit(reply, &args)) return false;
  DBusMessageIter inner;
  if (d.argType(&args) == DBUS_TYPE_VARIANT) {
    d.recurse(&args, &inner);
    args = inner;
  }
  if (d.argType(&args) != type) return false;
  d.getBasic(&args, value);
  return true;
}

// Sends one method call and blocks for its reply. An error reply also comes back as null, with its
// text in error; failureSaid decides whether that text is reported. argument2 counts only together
// with argument1.
DBusMessage* Call(const DBus& d, DBusConnection* connection, int report, const char* service,
                  const char* path, const char* interface, const char* method,
                  const char* argument1 = nullptr, const char* argument2 = nullptr,
                  bool failureSaid = true) {
  DBusMessage* call = d.newCall(service, path, interface, method);
  if (call == nullptr) return nullptr;
  // For a string libdbus wants the address of the char pointer, and DBUS_TYPE_INVALID ends the
  // variable argument list.
  if (argument2 != nullptr) {
    d.appendArgs(call, DBUS_TYPE_STRING, &argument1, DBUS_TYPE_STRING, &argument2,
                 DBUS_TYPE_INVALID);
  } else if (argument1 != nullptr) {
    d.appendArgs(call, DBUS_TYPE_STRING, &argument1, DBUS_TYPE_INVALID);
  }
  DBusError error;
  d.errorInit(&error);
  // No limit is set here because the parent's wait bounds the child as a whole.
  DBusMessage* reply = d.sendAndWait(connection, call, DBUS_TIMEOUT_INFINITE, &error);
  if (reply == nullptr && failureSaid) Failed(report, error);
  return reply;
}

// Connect, authenticate and Hello, in the child. Returns the connection.
DBusConnection* Connect(const DBus& d, const std::string& address, int report) {
  DBusError error;
  d.errorInit(&error);
  // A private connection is not shared with other users of libdbus in the process, and opening it
  // does not say Hello; registerOnBus does that. Hence two marks: "o" without "h" means the bus
  // took the connection but did not get through the handshake.
  DBusConnection* connection = d.open(address.c_str(), &error);
  if (connection == nullptr) {
    Failed(report, error);
    return nullptr;
  }
  Mark(report, "o");
  if (!d.registerOnBus(connection, &error)) {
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

// GetId is answered by the bus itself, so the proof depends on no other service.
void ProveInChild(const DBus& d, const std::string& address, int report) {
  DBusConnection* connection = Connect(d, address, report);
  if (connection == nullptr) return;
  if (Call(d, connection, report, kBus, kBusPath, kBus, "GetId") != nullptr) Mark(report, "c");
}

// Failures are kept quiet: a "!" here would hide the "l" that follows, and the launcher would look
// as if it had not answered.
bool LauncherSaysOn(const DBus& d, DBusConnection* connection, int report, const char* property) {
  // An error is an answer too: the launcher is alive, the property off.
  DBusMessage* reply = Call(d, connection, report, kLauncher, kLauncherPath, kProperties, "Get",
                            "org.a11y.Status", property, false);
  // getBasic writes a whole dbus_bool_t, which is wider than bool, so the variable must have this
  // type.
  dbus_bool_t on = false;
  return reply != nullptr && FirstArgument(d, reply, DBUS_TYPE_BOOLEAN, &on) && on;
}

void ProveSessionInChild(const DBus& d, const std::string& address, int report) {
  DBusConnection* connection = Connect(d, address, report);
  if (connection == nullptr) return;
  // The bus is asked about the name, not the launcher, since a call to an unowned name could make
  // the bus start that service. This is also the call that earns "c".
  DBusMessage* owner = Call(d, connection, report, kBus, kBusPath, kBus, "NameHasOwner", kLauncher);
  dbus_bool_t owned = false;
  if (owner == nullptr || !FirstArgument(d, owner, DBUS_TYPE_BOOLEAN, &owned)) return;
  Mark(report, "c");
  // No owner is a normal outcome: the bus is proven, launcherRuns stays false and why stays empty.
  if (!owned) return;
  Mark(report, "n");
  // The same questions, in the same order, as Qt's accessibility asks.
  const bool on = std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr ||
                  LauncherSaysOn(d, connection, report, "ScreenReaderEnabled") ||
                  LauncherSaysOn(d, connection, report, "IsEnabled");
  // With the environment variable set, the || stops before the launcher is asked, and GetAddress
  // below is the first call it gets.
  Mark(report, on ? "le" : "l");
  if (!on) return;
  DBusMessage* reply =
      Call(d, connection, report, kLauncher, kLauncherPath, kLauncher, "GetAddress");
  const char* found = nullptr;
  if (reply == nullptr || !FirstArgument(d, reply, DBUS_TYPE_STRING, &found)) return;
  Mark(report, "a");
  Mark(report, found);
  Mark(report, "\n");
}

// 2000 gives "2 s", 1500 gives "1500 ms", so a bound that is not whole seconds is not rounded.
std::string Seconds(int timeoutMs) {
  return timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s"
                               : std::to_string(timeoutMs) + " ms";
}

// Finds the first step without a mark and words it, preferring libdbus's text to the time limit.
// With 2000 ms, "o" alone gives "it did not answer the handshake and Hello within 2 s"; "o!text"
// gives "its handshake or Hello failed: text".
BusProof Read(const ChildReport& child, int timeoutMs, bool session) {
  BusProof proof;
  const std::string& text = child.text;
  const std::size_t failure = text.find('!');
  const std::string marks = text.substr(0, failure);
  const auto passed = [&](char mark) { return marks.find(mark) != std::string::npos; };
  std::string cause;
  if (failure != std::string::npos) {
    // If the line was cut off before its newline, find returns npos, the length becomes huge and
    // substr takes what is left.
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
  // The address may itself contain mark letters. That does no harm, as it is sent after "ohcnle",
  // so those marks are already present and the first "a" is the one that introduces it.
  if (const std::size_t at = marks.find('a'); at != std::string::npos) {
    proof.accessibilityAddress = marks.substr(at + 1, marks.find('\n', at) - at - 1);
  }
  // From here why speaks of the launcher while proven stays true: "ohcn" after 2000 ms means a
  // working bus whose launcher "did not answer within 2 s". Callers must look at proven before
  // they read why.
  if (proof.launcherRuns && !proof.launcherAnswered) {
    proof.why = !cause.empty() ? cause : "it did not answer" + within;
  } else if (proof.accessibilityOn && proof.accessibilityAddress.empty()) {
    proof.why = !cause.empty() ? cause : "it did not say where the bus is" + within;
  }
  return proof;
}

constexpr const char* kNoLibrary = "the message bus library libdbus-1 is not there";

}  // namespace

BusProof ProveBus(const std::string& address, int timeoutMs) {
  // Looked up before the child starts: the child only calls.
  const DBus d = LoadDBus();
  if (!d.Loaded()) {
    BusProof none;
    none.why = kNoLibrary;
    return none;
  }
  return Read(RunBounded(timeoutMs, [&](int report) { ProveInChild(d, address, report); }),
              timeoutMs, false);
}

SessionBusProof::SessionBusProof(const std::string& address) {
  const DBus d = LoadDBus();
  if (!d.Loaded()) {
    failure_ = kNoLibrary;
    return;
  }
  // The work refers to the local d and to address, so the child has to be started, with its own
  // copy of both, before this constructor returns.
  child_ =
      std::make_unique<BoundedChild>([&](int report) { ProveSessionInChild(d, address, report); });
}

// Defined here, where BoundedChild is complete, as destroying child_ requires.
SessionBusProof::~SessionBusProof() = default;

BusProof SessionBusProof::Result(int timeoutMs) {
  // No child means that libdbus could not be loaded, and failure_ holds the words for it.
  if (child_ == nullptr) {
    BusProof none;
    none.why = failure_;
    return none;
  }
  return Read(child_->Wait(timeoutMs), timeoutMs, true);
}

}  // namespace desktop
