// SPDX-License-Identifier: GPL-2.0-or-later
// The lines of an online game's connections as the game's side sees them, whatever carries them
// (libwebsockets on the desktop, the browser's own WebSocket in the page, a relay's room). Every
// line that comes out of a link has been checked already: one whole text message, printable ASCII,
// no longer than kMaxLineBytes, at no more than the link's rate. What breaks that closes the
// connection that sent it, and only that one.
#pragma once

#include <cstddef>
#include <string>

constexpr int kCarrier = 0;

// Far above the longest line of the game (a relayed recording line, some 80 characters).
constexpr size_t kMaxLineBytes = 256;
// Each side sends a ping this often when it has sent nothing else, and a connection silent for
// kSilentForMs is lost: the desktop's links and the page's keep the same.
constexpr long kPingEveryMs = 5000;
constexpr long kSilentForMs = 15000;

struct LinkEvent {
  enum class Kind { kNone, kOpened, kLine, kClosed };
  Kind kind = Kind::kNone;
  // Which connection: a server numbers its peers from 1; a client's one connection is 0. A
  // server's peers carried by one connection of its own (a relay's) all close when it goes,
  // and it closes as peer kCarrier.
  int peer = 0;
  // kOpened: the path the peer asked for (a server's; "/ROOM"); kLine: the line; kClosed: why,
  // in a few words ("the connection was refused", "silent for 15 s").
  std::string text;
};

class Link {
 public:
  virtual ~Link() = default;
  // The next event, in the order they happened; kNone when none is waiting. Every kOpened is
  // followed, some time, by one kClosed for the same peer. (An event by value: in the page, an
  // indirect call of the same type as a callback that sleeps would count as one that may sleep.)
  virtual LinkEvent Next() = 0;
  // The next event into `event`; false when none is waiting.
  bool Take(LinkEvent& event) {
    event = Next();
    return event.kind != LinkEvent::Kind::kNone;
  }
  // Queues `line` for `peer`; a peer that has gone gets nothing.
  virtual void Send(int peer, const std::string& line) = 0;
  // Closes the connection to `peer` once what is queued for it has gone out.
  virtual void Close(int peer) = 0;
  // `peer` has said who it is in time: a server closes a peer not admitted within a few seconds
  // of its handshake. `trusted` gives it a trusted peer's line rate (a relay's host, who sends a
  // whole game's stream to a watcher who joins late).
  virtual void Admit(int peer, bool trusted) {
    (void)peer;
    (void)trusted;
  }
  // Whose connection `peer` is (AddressKey), for limits per address: known from its kOpened until
  // its kClosed has been taken; "" where the link does not know.
  virtual std::string AddressOf(int peer) {
    (void)peer;
    return {};
  }
  // Everything queued so far has been handed to the network (or its peer has gone).
  virtual bool Flushed() = 0;
};

// Hands every event waiting on `link`, in order, to `owner`'s Opened(peer, path),
// Heard(peer, line) and Gone(peer, why).
template <typename Owner>
void DispatchEvents(Link& link, Owner& owner) {
  LinkEvent event;
  while (link.Take(event)) {
    switch (event.kind) {
      case LinkEvent::Kind::kOpened:
        owner.Opened(event.peer, event.text);
        break;
      case LinkEvent::Kind::kLine:
        owner.Heard(event.peer, event.text);
        break;
      case LinkEvent::Kind::kClosed:
        owner.Gone(event.peer, event.text);
        break;
      case LinkEvent::Kind::kNone:
        break;
    }
  }
}
