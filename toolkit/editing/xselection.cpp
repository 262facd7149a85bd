#include "toolkit/editing/xselection.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {
namespace {

using namespace std::chrono_literals;

// A request given up keeps its window this long, so that an owner answering
// late, or sending the rest of a long text, writes to a window that is still
// there (an owner told its window is gone may well end, and the user's
// clipboard with it) and is let finish. The window goes once the transfer
// ends.
constexpr auto kLateAnswerGrace = 30s;

enum Atom { kClipboard, kUtf8String, kIncr, kClipboardManager, kSaveTargets, kProperty, kAtoms };
constexpr std::array<const char*, kAtoms> kAtomNames = {
    "CLIPBOARD", "UTF8_STRING", "INCR", "CLIPBOARD_MANAGER", "SAVE_TARGETS", "BUDGET_SELECTION"};

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// One window's exchange with another program; its events come here.
class Exchange : public QObject {
 public:
  virtual void Event(const xcb_generic_event_t& event) = 0;
  xcb_window_t window = XCB_NONE;
};

class Connection : public QObject {
 public:
  // The connection, made at first use; null when none can be made.
  static Connection* Get();
  ~Connection() override { xcb_disconnect(x_); }

  xcb_connection_t* x() const { return x_; }
  xcb_atom_t atom(Atom which) const { return atoms_[which]; }
  xcb_window_t Owner(xcb_atom_t selection) const;

  // An unmapped window that hears its property changes, for `exchange`.
  void Open(Exchange* exchange);
  void Close(Exchange* exchange);
  // Hands on what has come in.
  void Dispatch();
  // The same from the event loop, after a wait for a reply outside it: the
  // wait may have queued events, which the descriptor no longer shows.
  void DispatchSoon() {
    QMetaObject::invokeMethod(this, &Connection::Dispatch, Qt::QueuedConnection);
  }

 private:
  Connection(xcb_connection_t* x, xcb_window_t root, QObject* parent);

  xcb_connection_t* x_;
  xcb_window_t root_;
  std::array<xcb_atom_t, kAtoms> atoms_{};
  std::vector<Exchange*> exchanges_;
};

Connection* Connection::Get() {
  static QPointer<Connection> made;
  static bool failed = false;
  if (made != nullptr || failed) return made;
  QCoreApplication* application = QCoreApplication::instance();
  int screenNumber = 0;
  xcb_connection_t* x = application != nullptr ? xcb_connect(nullptr, &screenNumber) : nullptr;
  if (x == nullptr || xcb_connection_has_error(x) != 0) {
    if (x != nullptr) xcb_disconnect(x);
    failed = true;
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
  // Lives as long as the application object, whose loop reads it.
  made = new Connection(x, screens.data->root, application);
  return made;
}

Connection::Connection(xcb_connection_t* x, xcb_window_t root, QObject* parent)
    : QObject(parent), x_(x), root_(root) {
  std::array<xcb_intern_atom_cookie_t, kAtoms> cookies{};
  for (std::size_t i = 0; i < kAtoms; ++i) {
    cookies[i] = xcb_intern_atom(
        x_, 0, static_cast<uint16_t>(std::char_traits<char>::length(kAtomNames[i])), kAtomNames[i]);
  }
  for (std::size_t i = 0; i < kAtoms; ++i) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(x_, cookies[i], nullptr));
    atoms_[i] = reply != nullptr ? reply->atom : XCB_NONE;
  }
  auto* notifier = new QSocketNotifier(xcb_get_file_descriptor(x_), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
    Dispatch();
    // A broken connection stays readable; nothing more will come on it.
    if (xcb_connection_has_error(x_) != 0) notifier->setEnabled(false);
  });
}

xcb_window_t Connection::Owner(xcb_atom_t selection) const {
  const Reply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(x_, xcb_get_selection_owner(x_, selection), nullptr));
  return reply != nullptr ? reply->owner : XCB_NONE;
}

void Connection::Open(Exchange* exchange) {
  exchange->window = xcb_generate_id(x_);
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(x_, XCB_COPY_FROM_PARENT, exchange->window, root_, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  exchanges_.push_back(exchange);
}

void Connection::Close(Exchange* exchange) {
  std::erase(exchanges_, exchange);
  if (exchange->window == XCB_NONE) return;
  xcb_destroy_window(x_, exchange->window);
  xcb_flush(x_);
  exchange->window = XCB_NONE;
}

void Connection::Dispatch() {
  // A long text's pieces can come as fast as they are taken: a few at a
  // turn, so that the loop gets to everything else between them.
  constexpr int kEventsAtATurn = 16;
  for (int handled = 0; handled < kEventsAtATurn; ++handled) {
    xcb_generic_event_t* next = xcb_poll_for_event(x_);
    if (next == nullptr) return;
    const Reply<xcb_generic_event_t> event(next);
    xcb_window_t window = XCB_NONE;
    switch (event->response_type & 0x7f) {
      case XCB_SELECTION_NOTIFY:
        window = reinterpret_cast<const xcb_selection_notify_event_t*>(next)->requestor;
        break;
      case XCB_PROPERTY_NOTIFY:
        window = reinterpret_cast<const xcb_property_notify_event_t*>(next)->window;
        break;
      default:
        continue;  // errors of requests to windows already gone among them
    }
    const auto found = std::find_if(exchanges_.begin(), exchanges_.end(),
                                    [window](const Exchange* e) { return e->window == window; });
    if (found != exchanges_.end()) (*found)->Event(*event);
  }
  DispatchSoon();
}

// One paste's request for a selection's text.
class TextRead : public Exchange {
 public:
  TextRead(Connection* connection, xcb_atom_t selection, qsizetype maxChars, QObject* context,
           std::function<void(const XSelectionText&)> done)
      : connection_(connection),
        selection_(selection),
        maxChars_(maxChars),
        // UTF-8 takes at most three bytes for a UTF-16 unit, and a cut
        // sequence three more.
        maxBytes_(3 * maxChars + 3),
        context_(context),
        done_(std::move(done)) {
    setParent(connection);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &TextRead::GiveUp);
    grace_.setSingleShot(true);
    connect(&grace_, &QTimer::timeout, this, &TextRead::End);
  }

  void Start(std::chrono::milliseconds bound) {
    if (connection_->Owner(selection_) == XCB_NONE) {
      connection_->DispatchSoon();
      Deliver(XSelectionText::Outcome::NoOwner);
      End();
      return;
    }
    connection_->Open(this);
    deadline_.start(bound);
    Ask(connection_->atom(kUtf8String));
    connection_->DispatchSoon();
  }

  void Event(const xcb_generic_event_t& event) override {
    if ((event.response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
      Answered(reinterpret_cast<const xcb_selection_notify_event_t&>(event));
    } else {
      const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (incremental_ && change.state == XCB_PROPERTY_NEW_VALUE &&
          change.atom == connection_->atom(kProperty)) {
        Piece();
      }
    }
  }

 private:
  xcb_connection_t* x() const { return connection_->x(); }
  xcb_atom_t property() const { return connection_->atom(kProperty); }

  void Ask(xcb_atom_t target) {
    target_ = target;
    xcb_convert_selection(x(), window, selection_, target, property(), XCB_CURRENT_TIME);
    xcb_flush(x());
  }

  Reply<xcb_get_property_reply_t> ReadProperty(uint32_t bytes) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x(),
        xcb_get_property(x(), 0, window, property(), XCB_GET_PROPERTY_TYPE_ANY, 0, (bytes + 3) / 4),
        nullptr));
    // Read, or to be skipped: either way the owner may go on.
    xcb_delete_property(x(), window, property());
    xcb_flush(x());
    return reply;
  }

  uint32_t BytesWanted() const {
    return static_cast<uint32_t>(std::max<qsizetype>(maxBytes_ - bytes_.size(), 0));
  }

  void Answered(const xcb_selection_notify_event_t& answer) {
    if (answer.property == XCB_NONE) {
      // No UTF-8 from this owner: Latin-1 then, which every owner of text has.
      if (!delivered_ && target_ == connection_->atom(kUtf8String)) {
        Ask(XCB_ATOM_STRING);
        return;
      }
      Deliver(XSelectionText::Outcome::NoText);
      End();
      return;
    }
    const Reply<xcb_get_property_reply_t> reply = ReadProperty(delivered_ ? 0 : BytesWanted());
    if (reply != nullptr && reply->type == connection_->atom(kIncr)) {
      // The text comes in pieces, each put on the window once the last is
      // taken off it; deleting the announcement asks for the first.
      incremental_ = true;
      return;
    }
    if (!delivered_) {
      Take(reply.get());
      Deliver(XSelectionText::Outcome::Text);
    }
    End();
  }

  void Piece() {
    const Reply<xcb_get_property_reply_t> reply = ReadProperty(delivered_ ? 0 : BytesWanted());
    const bool last = reply == nullptr || (reply->value_len == 0 && reply->bytes_after == 0);
    if (!delivered_) {
      Take(reply.get());
      if (last || Enough()) Deliver(XSelectionText::Outcome::Text);
    }
    if (last) {
      End();
    } else if (delivered_) {
      // The rest goes by unread.
      grace_.start(kLateAnswerGrace);
    }
  }

  void Take(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8) return;
    if (reply->type == XCB_ATOM_STRING) latin1_ = true;
    const auto length = std::min<qsizetype>(xcb_get_property_value_length(reply), BytesWanted());
    bytes_.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
  }

  bool Enough() const {
    return bytes_.size() >= maxBytes_ || std::any_of(bytes_.cbegin(), bytes_.cend(), [](char c) {
             return c == '\n' || c == '\r' || c == '\0';
           });
  }

  QString FirstLine() const {
    QByteArrayView bytes(bytes_);
    const auto end = std::find_if(bytes.begin(), bytes.end(),
                                  [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
    bytes = bytes.first(end - bytes.begin());
    // A decoder that keeps its state holds back a sequence cut at the end.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = latin1_ ? QString::fromLatin1(bytes) : QString(utf8(bytes));
    if (text.size() > maxChars_) {
      const bool splitsPair = text[maxChars_ - 1].isHighSurrogate();
      text.truncate(splitsPair ? maxChars_ - 1 : maxChars_);
    }
    return text;
  }

  void GiveUp() {
    Deliver(XSelectionText::Outcome::NoAnswer);
    grace_.start(kLateAnswerGrace);
  }

  void Deliver(XSelectionText::Outcome outcome) {
    if (delivered_) return;
    delivered_ = true;
    deadline_.stop();
    XSelectionText result{outcome,
                          outcome == XSelectionText::Outcome::Text ? FirstLine() : QString()};
    bytes_ = QByteArray();
    if (context_ == nullptr) return;
    QMetaObject::invokeMethod(
        context_, [done = std::move(done_), result = std::move(result)] { done(result); },
        Qt::QueuedConnection);
  }

  void End() {
    grace_.stop();
    connection_->Close(this);
    deleteLater();
  }

  Connection* connection_;
  xcb_atom_t selection_;
  xcb_atom_t target_ = XCB_NONE;
  qsizetype maxChars_;
  qsizetype maxBytes_;
  QPointer<QObject> context_;
  std::function<void(const XSelectionText&)> done_;
  QTimer deadline_;
  QTimer grace_;
  QByteArray bytes_;
  bool latin1_ = false;
  bool incremental_ = false;
  bool delivered_ = false;
};

// The clipboard manager's answer to SAVE_TARGETS.
class ManagerAnswer : public Exchange {
 public:
  explicit ManagerAnswer(QEventLoop* loop) : loop_(loop) {}

  void Event(const xcb_generic_event_t& event) override {
    if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return;
    taken = reinterpret_cast<const xcb_selection_notify_event_t&>(event).property != XCB_NONE;
    answered = true;
    loop_->quit();
  }

  bool answered = false;
  bool taken = false;

 private:
  QEventLoop* loop_;
};

}  // namespace

void ReadXSelectionText(XSelection which, qsizetype maxChars, std::chrono::milliseconds bound,
                        QObject* context, std::function<void(const XSelectionText&)> done) {
  Connection* connection = Connection::Get();
  if (connection == nullptr || xcb_connection_has_error(connection->x()) != 0) {
    QMetaObject::invokeMethod(
        context, [done = std::move(done)] { done(XSelectionText{}); }, Qt::QueuedConnection);
    return;
  }
  const xcb_atom_t selection =
      which == XSelection::Clipboard ? connection->atom(kClipboard) : xcb_atom_t{XCB_ATOM_PRIMARY};
  auto* read = new TextRead(connection, selection, std::max<qsizetype>(maxChars, 1), context,
                            std::move(done));
  read->Start(bound);
}

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool XSelectionOwned(XSelection which) {
  Connection* connection = Connection::Get();
  if (connection == nullptr || xcb_connection_has_error(connection->x()) != 0) return true;
  const xcb_window_t owner = connection->Owner(
      which == XSelection::Clipboard ? connection->atom(kClipboard) : xcb_atom_t{XCB_ATOM_PRIMARY});
  connection->DispatchSoon();
  return owner != XCB_NONE;
}

ClipboardHandOver HandClipboardToManager(std::chrono::milliseconds bound) {
  Connection* connection = Connection::Get();
  if (connection == nullptr || xcb_connection_has_error(connection->x()) != 0) {
    return ClipboardHandOver::NoConnection;
  }
  if (connection->Owner(connection->atom(kClipboardManager)) == XCB_NONE) {
    connection->DispatchSoon();
    return ClipboardHandOver::NoManager;
  }
  QEventLoop loop;
  ManagerAnswer answer(&loop);
  connection->Open(&answer);
  xcb_convert_selection(connection->x(), answer.window, connection->atom(kClipboardManager),
                        connection->atom(kSaveTargets), connection->atom(kProperty),
                        XCB_CURRENT_TIME);
  xcb_flush(connection->x());
  QTimer::singleShot(bound, &loop, &QEventLoop::quit);
  connection->Dispatch();
  if (!answer.answered) loop.exec();
  connection->Close(&answer);
  if (!answer.answered) return ClipboardHandOver::NoAnswer;
  return answer.taken ? ClipboardHandOver::Taken : ClipboardHandOver::Refused;
}

}  // namespace toolkit
