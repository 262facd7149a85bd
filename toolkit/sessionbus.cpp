#include "toolkit/sessionbus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace toolkit {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* kNoBus = "disabled:";
// A bus that answers at all answers within milliseconds; one that has not
// answered in this time is taken as gone for this run.
constexpr int kBusTimeoutMs = 2000;

struct UnixAddress {
  std::string name;
  bool abstract = false;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Values in a bus address escape bytes as %XX.
std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = HexDigit(value[i + 1]), low = HexDigit(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The first entry of "transport:key=value,key=value;next...", when it is a
// unix socket given by path or abstract name.
std::optional<UnixAddress> FirstUnixAddress(std::string_view addresses) {
  const std::string_view first = addresses.substr(0, addresses.find(';'));
  constexpr std::string_view kUnix = "unix:";
  if (first.substr(0, kUnix.size()) != kUnix) return std::nullopt;
  std::string_view keys = first.substr(kUnix.size());
  while (!keys.empty()) {
    const std::string_view pair = keys.substr(0, keys.find(','));
    keys.remove_prefix(std::min(keys.size(), pair.size() + 1));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = pair.substr(0, equals);
    if (key != "path" && key != "abstract") continue;
    const auto value = Unescape(pair.substr(equals + 1));
    if (!value || value->empty()) return std::nullopt;
    return UnixAddress{*value, key == "abstract"};
  }
  return std::nullopt;
}

BusAnswer Ask(const UnixAddress& address, int timeoutMs) {
  sockaddr_un peer{};
  peer.sun_family = AF_UNIX;
  const std::size_t offset = address.abstract ? 1 : 0;
  if (address.name.size() + offset >= sizeof peer.sun_path) return BusAnswer::Unchecked;
  std::memcpy(peer.sun_path + offset, address.name.data(), address.name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             address.name.size() + (address.abstract ? 0 : 1));

  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return BusAnswer::Unchecked;
  BusAnswer answer = BusAnswer::Silent;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), length) != 0) {
    // A daemon that takes no connections any more leaves its queue full.
    answer = errno == EAGAIN ? BusAnswer::Silent : BusAnswer::Absent;
  } else {
    // What every client sends first: a NUL, then the start of authentication
    // by the connection's own credentials (the user id in hex-coded digits).
    std::string hello = std::string(1, '\0') + "AUTH EXTERNAL ";
    for (const char digit : std::to_string(::getuid())) {
      constexpr char kHex[] = "0123456789abcdef";
      hello += kHex[static_cast<unsigned char>(digit) >> 4];
      hello += kHex[static_cast<unsigned char>(digit) & 15];
    }
    hello += "\r\n";
    if (::send(socket, hello.data(), hello.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(hello.size())) {
      pollfd wait{socket, POLLIN, 0};
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        const int ready = ::poll(&wait, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR) continue;
        // Any reply, or the daemon closing the connection, shows it is
        // alive: the library will not wait on it.
        if (ready > 0) answer = BusAnswer::Answers;
        break;
      }
    }
  }
  ::close(socket);
  return answer;
}

bool IsSocket(const std::string& path) {
  struct stat info = {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

BusAnswer AskSessionBus(const std::string& addresses, int timeoutMs) {
  const auto address = FirstUnixAddress(addresses);
  return address ? Ask(*address, timeoutMs) : BusAnswer::Unchecked;
}

void AvoidUnusableSessionBus() {
  const char* given = std::getenv(kAddressVariable);
  BusAnswer answer = BusAnswer::Absent;
  if (given != nullptr && *given != '\0') {
    answer = AskSessionBus(given, kBusTimeoutMs);
    // A bus that is named but not there fails at once, with no daemon
    // started in its place.
    if (answer == BusAnswer::Absent) return;
  } else {
    // Without an address the library looks for the user's bus in the
    // runtime folder and, failing that, starts a daemon of its own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
      const std::string userBus = std::string(runtime) + "/bus";
      if (IsSocket(userBus)) answer = Ask(UnixAddress{userBus, false}, kBusTimeoutMs);
    }
  }
  if (answer == BusAnswer::Silent || answer == BusAnswer::Absent) {
    ::setenv(kAddressVariable, kNoBus, 1);
  }
}

}  // namespace toolkit
