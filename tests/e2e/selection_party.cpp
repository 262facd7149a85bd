// Another program on the X display, as the end-to-end tests need one: an
// owner of the clipboard and the X selection (CLIPBOARD and PRIMARY) that
// never answers, one that stalls half way through a long transfer, one that
// serves a huge text; a clipboard manager that saves the clipboard, and one
// that never answers; and a window manager's ping, to tell how long a window
// takes to answer. Says "ready" on standard output once it owns what it owns.
//
//   selection_party silent                  owns both, answers no request (and
//                                           says "asked" for each)
//   selection_party stall                   owns both, sends "12" and then stops
//   selection_party late                    owns both, serves "1000\n2000" half a
//                                           second after each request
//   selection_party serve BYTES FIRST|-     owns both, serves BYTES of text: FIRST,
//                                           a line break, then digits; or (-) one
//                                           line of digits
//   selection_party manager                 the clipboard manager: saves the text
//                                           and keeps it once its owner has gone
//   selection_party silent-manager          owns CLIPBOARD_MANAGER, answers nothing
//   selection_party ping WINDOW MS          pings WINDOW (_NET_WM_PING) for MS ms,
//                                           prints the longest answer time in ms
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Pieces of a long text, as owners send them; smaller than the X server's
// request limit, as it must be.
constexpr std::size_t kPiece = 65536;

xcb_connection_t* x = nullptr;
xcb_window_t root = XCB_NONE;
xcb_window_t own = XCB_NONE;

xcb_atom_t Atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

xcb_window_t Owner(xcb_atom_t selection) {
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr);
  const xcb_window_t owner = reply != nullptr ? reply->owner : XCB_NONE;
  std::free(reply);
  return owner;
}

void Own(xcb_atom_t selection) {
  xcb_set_selection_owner(x, own, selection, XCB_CURRENT_TIME);
  if (Owner(selection) != own) {
    std::fprintf(stderr, "selection_party: cannot own the selection\n");
    std::exit(1);
  }
}

void Ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t answer{};
  answer.response_type = XCB_SELECTION_NOTIFY;
  answer.requestor = request.requestor;
  answer.selection = request.selection;
  answer.target = request.target;
  answer.property = property;
  answer.time = request.time;
  xcb_send_event(x, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&answer));
  xcb_flush(x);
}

void Put(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count,
         const void* data) {
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

xcb_generic_event_t* NextEvent() {
  xcb_generic_event_t* event = xcb_wait_for_event(x);
  if (event == nullptr) std::exit(0);  // the display is gone
  return event;
}

// The text of `serve`, made as it is sent: BYTES of it are never held.
struct Text {
  std::string first;
  std::size_t size = 0;
  std::string Piece(std::size_t offset, std::size_t length) const {
    std::string piece(length, '7');
    for (std::size_t i = offset; i < first.size() && i < offset + length; ++i) {
      piece[i - offset] = first[i];
    }
    return piece;
  }
};

struct Transfer {
  xcb_window_t requestor;
  xcb_atom_t property;
  xcb_atom_t type;
  std::size_t sent = 0;
};

int Serve(const std::string& mode, const Text& text) {
  const xcb_atom_t clipboard = Atom("CLIPBOARD");
  const xcb_atom_t targets = Atom("TARGETS");
  const xcb_atom_t utf8 = Atom("UTF8_STRING");
  const xcb_atom_t incr = Atom("INCR");
  Own(clipboard);
  Own(XCB_ATOM_PRIMARY);
  Ready();
  std::vector<Transfer> transfers;
  for (;;) {
    xcb_generic_event_t* event = NextEvent();
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST && mode == "silent") {
      // Never answered, but told: a test can see whether it was asked.
      std::printf("asked\n");
      std::fflush(stdout);
    } else if (type == XCB_SELECTION_REQUEST) {
      if (mode == "late") std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
      const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
      if (request.target == targets) {
        const xcb_atom_t offered[] = {targets, utf8, XCB_ATOM_STRING};
        Put(request.requestor, property, XCB_ATOM_ATOM, 32, 3, offered);
        Notify(request, property);
      } else if (request.target == utf8 || request.target == XCB_ATOM_STRING) {
        if (mode != "stall" && text.size <= kPiece) {
          const std::string all = text.Piece(0, text.size);
          Put(request.requestor, property, request.target, 8, static_cast<uint32_t>(all.size()),
              all.data());
        } else {
          // The requestor asks for each piece by deleting the last.
          const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
          xcb_change_window_attributes(x, request.requestor, XCB_CW_EVENT_MASK, &events);
          const uint32_t size = static_cast<uint32_t>(std::min<std::size_t>(text.size, 1u << 30));
          Put(request.requestor, property, incr, 32, 1, &size);
          transfers.push_back({request.requestor, property, request.target});
        }
        Notify(request, property);
      } else {
        Notify(request, XCB_NONE);
      }
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
      const auto transfer =
          std::find_if(transfers.begin(), transfers.end(), [&change](const Transfer& t) {
            return t.requestor == change.window && t.property == change.atom;
          });
      if (change.state == XCB_PROPERTY_DELETE && transfer != transfers.end()) {
        if (mode == "stall") {
          // The first piece, without a line break, and then never another.
          if (transfer->sent == 0) Put(change.window, change.atom, transfer->type, 8, 2, "12");
          transfer->sent = 2;
        } else {
          const std::size_t length = std::min(kPiece, text.size - transfer->sent);
          const std::string piece = text.Piece(transfer->sent, length);
          Put(change.window, change.atom, transfer->type, 8, static_cast<uint32_t>(length),
              piece.data());
          transfer->sent += length;
          if (length == 0) transfers.erase(transfer);
        }
        xcb_flush(x);
      }
    }
    std::free(event);
  }
}

std::string ReadText(xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      x, xcb_get_property(x, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
  std::string text;
  if (reply != nullptr) {
    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return text;
}

int Manager(bool answers) {
  const xcb_atom_t manager = Atom("CLIPBOARD_MANAGER");
  const xcb_atom_t saveTargets = Atom("SAVE_TARGETS");
  const xcb_atom_t clipboard = Atom("CLIPBOARD");
  const xcb_atom_t targets = Atom("TARGETS");
  const xcb_atom_t utf8 = Atom("UTF8_STRING");
  const xcb_atom_t saved = Atom("SELECTION_PARTY_SAVED");
  Own(manager);
  Ready();
  xcb_selection_request_event_t saving{};
  std::string text;
  bool holding = false;
  for (;;) {
    if (!holding && !text.empty() && Owner(clipboard) == XCB_NONE) {
      // Its owner has gone: the manager keeps the clipboard.
      Own(clipboard);
      holding = true;
      std::printf("holding\n");
      std::fflush(stdout);
    }
    xcb_generic_event_t* event = xcb_poll_for_event(x);
    if (event == nullptr) {
      if (xcb_connection_has_error(x) != 0) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST && answers) {
      const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
      if (request.selection == manager && request.target == saveTargets) {
        saving = request;
        xcb_convert_selection(x, own, clipboard, utf8, saved, XCB_CURRENT_TIME);
        xcb_flush(x);
      } else if (request.selection == clipboard && holding) {
        const xcb_atom_t property =
            request.property != XCB_NONE ? request.property : request.target;
        if (request.target == targets) {
          const xcb_atom_t offered[] = {targets, utf8};
          Put(request.requestor, property, XCB_ATOM_ATOM, 32, 2, offered);
          Notify(request, property);
        } else if (request.target == utf8 || request.target == XCB_ATOM_STRING) {
          Put(request.requestor, property, request.target, 8, static_cast<uint32_t>(text.size()),
              text.data());
          Notify(request, property);
        } else {
          Notify(request, XCB_NONE);
        }
      } else {
        Notify(request, XCB_NONE);
      }
    } else if (type == XCB_SELECTION_NOTIFY && answers) {
      const auto& answer = *reinterpret_cast<xcb_selection_notify_event_t*>(event);
      if (answer.requestor == own && answer.property != XCB_NONE) {
        text = ReadText(own, saved);
        std::printf("saved %s\n", text.c_str());
        std::fflush(stdout);
      }
      Notify(saving, answer.property != XCB_NONE ? saving.property : XCB_NONE);
    }
    std::free(event);
  }
}

int Ping(xcb_window_t window, long milliseconds) {
  const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
  const xcb_atom_t ping = Atom("_NET_WM_PING");
  // The answer goes to the root window, as a window manager hears it.
  const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &events);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  Clock::duration longest{};
  uint32_t stamp = 1;
  while (Clock::now() < end) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = ++stamp;
    message.data.data32[2] = window;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x);
    const Clock::time_point sent = Clock::now();
    bool answered = false;
    while (!answered) {
      xcb_generic_event_t* event = xcb_poll_for_event(x);
      if (event == nullptr) {
        if (xcb_connection_has_error(x) != 0) return 1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(end + std::chrono::seconds(10) - Clock::now(), Clock::duration{}));
        pollfd readable{xcb_get_file_descriptor(x), POLLIN, 0};
        if (left.count() == 0 || poll(&readable, 1, 10) < 0) break;
        continue;
      }
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto& reply = *reinterpret_cast<xcb_client_message_event_t*>(event);
        answered = reply.type == protocols && reply.data.data32[0] == ping &&
                   reply.data.data32[1] == stamp;
      }
      std::free(event);
    }
    longest = std::max(longest, Clock::now() - sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("%lld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int screenNumber = 0;
  x = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(x) != 0) {
    std::fprintf(stderr, "selection_party: no display\n");
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  root = screens.data->root;
  own = xcb_generate_id(x);
  xcb_create_window(x, XCB_COPY_FROM_PARENT, own, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  if (mode == "silent" || mode == "stall") return Serve(mode, Text{});
  if (mode == "late") return Serve(mode, Text{"1000\n2000", 9});
  if (mode == "serve" && argc == 4) {
    const std::string first = argv[3];
    return Serve(mode, Text{first == "-" ? "" : first + "\n", std::strtoull(argv[2], nullptr, 10)});
  }
  if (mode == "manager" || mode == "silent-manager") return Manager(mode == "manager");
  if (mode == "ping" && argc == 4) {
    return Ping(static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)),
                std::strtol(argv[3], nullptr, 10));
  }
  std::fprintf(stderr,
               "usage: selection_party silent|stall|late|serve BYTES FIRST|manager|"
               "silent-manager|ping WINDOW MS\n");
  return 2;
}
