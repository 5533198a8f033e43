// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/relayed_link.h"

#include <algorithm>

#include "net/protocol.h"
#include "net/wait_aside.h"

// Gets a room from a relay, then splits that one connection into a link event stream per guest.
// OpenRoom waits for a single answering line. After that, Next turns relay lines into events
// queued in ready_, while Send and Close mark lines with a guest's number and write them to peer
// 0, the relay. guests_ decides which numbers count in both directions, and Lose empties it when
// the connection ends.
std::optional<std::string> OpenRoom(Link& relay, TimeNs timeoutNs, Backend& waitOn,
                                    std::string& error) {
  std::optional<std::string> room;
  const auto answer = [&](const LinkEvent& event) {
    switch (event.kind) {
      case LinkEvent::Kind::kOpened:
        relay.Send(0, std::string(kOpenLine));
        return false;
      case LinkEvent::Kind::kClosed:
        error = event.text;
        return true;
      case LinkEvent::Kind::kLine:
      case LinkEvent::Kind::kNone:
        break;
    }
    const auto line = ParseRelayLine(event.text);
    if (line && line->kind == RelayLine::Kind::kRoom) {
      room = line->text;
    } else {
      relay.Close(0);
      error = line && line->kind == RelayLine::Kind::kFull
                  ? "the relay is full"
                  : "not a Trajekton relay (it answered something else)";
    }
    return true;
  };
  if (!AwaitAnswer(relay, waitOn, timeoutNs, answer)) {
    relay.Close(0);
    error = "no answer " + WithinSeconds(timeoutNs);
  }
  return room;
}

bool RelayedLink::Known(int guest) const {
  return std::find(guests_.begin(), guests_.end(), guest) != guests_.end();
}

void RelayedLink::Lose(const std::string& why) {
  // The first reason is kept. Closing the relay below may bring a closed event back through Next,
  // which then ends here without reporting the guests twice.
  if (!relayLost_.empty()) return;
  relayLost_ = why;
  for (const int guest : guests_)
    ready_.push_back({LinkEvent::Kind::kClosed, guest, "the relay's connection ended"});
  // Queued after the guests, so the host sees each of them close before the carrier itself does.
  ready_.push_back({LinkEvent::Kind::kClosed, kCarrier, why});
  guests_.clear();
  relay_.Close(0);
}

LinkEvent RelayedLink::Next() {
  while (ready_.empty()) {
    LinkEvent relayed;
    if (!relay_.Take(relayed)) return {};
    if (relayed.kind == LinkEvent::Kind::kClosed) {
      Lose(relayed.text);
      continue;
    }
    // Lines still waiting after a loss are drained unread, so they cannot seat a guest again.
    if (relayed.kind != LinkEvent::Kind::kLine || !relayLost_.empty()) continue;
    const auto line = ParseRelayLine(relayed.text);
    if (!line || line->kind == RelayLine::Kind::kRoom || line->kind == RelayLine::Kind::kFull) {
      Lose("the relay sent a malformed line");
      continue;
    }
    const bool known = Known(line->guest);
    switch (line->kind) {
      case RelayLine::Kind::kJoin:
        if (known) {
          Lose("the relay sent a guest twice");
          continue;
        }
        guests_.push_back(line->guest);
        ready_.push_back({LinkEvent::Kind::kOpened, line->guest, "/" + room_});
        break;
      case RelayLine::Kind::kFrom:
        // An unknown number is no breach: the host may have closed that guest while its lines were
        // still on their way.
        if (known) ready_.push_back({LinkEvent::Kind::kLine, line->guest, line->text});
        break;
      case RelayLine::Kind::kLeft:
        if (known) {
          std::erase(guests_, line->guest);
          ready_.push_back({LinkEvent::Kind::kClosed, line->guest, "left the relay"});
        }
        break;
      case RelayLine::Kind::kRoom:
      case RelayLine::Kind::kFull:
        break;
    }
  }
  LinkEvent event = std::move(ready_.front());
  ready_.erase(ready_.begin());
  return event;
}

void RelayedLink::Send(int peer, const std::string& line) {
  if (Known(peer)) relay_.Send(0, ToLine(peer, line));
}

void RelayedLink::Close(int peer) {
  // Closed here at once: a relay that never answers cannot keep a guest seated.
  if (!Known(peer)) return;
  // Forgotten before the relay confirms, so a later "left" for this number adds no second closed
  // event.
  std::erase(guests_, peer);
  relay_.Send(0, DropLine(peer));
  ready_.push_back({LinkEvent::Kind::kClosed, peer, "closed by this side"});
}
