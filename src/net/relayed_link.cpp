// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/relayed_link.h"

#include "net/protocol.h"

std::optional<std::string> OpenRoom(Link& relay, std::chrono::milliseconds timeout,
                                    const std::function<void()>& await, std::string& error) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    LinkEvent event;
    if (!relay.Take(event)) {
      await();
      continue;
    }
    if (event.kind == LinkEvent::Kind::kOpened) {
      relay.Send(0, std::string(kOpenLine));
      continue;
    }
    if (event.kind == LinkEvent::Kind::kClosed) {
      error = event.text;
      return std::nullopt;
    }
    const auto line = ParseRelayLine(event.text);
    if (line && line->kind == RelayLine::Kind::kRoom) return line->text;
    relay.Close(0);
    error = "not a Trajekton relay (it answered something else)";
    return std::nullopt;
  }
  relay.Close(0);
  error = "no answer within " + std::to_string(timeout.count() / 1000) + " s";
  return std::nullopt;
}

void RelayedLink::Lose(const std::string& why) {
  if (relayLost_.empty()) {
    relayLost_ = why;
    if (lost_) lost_(why);
  }
  for (const int guest : guests_)
    ready_.push_back({LinkEvent::Kind::kClosed, guest, "the relay's connection ended"});
  guests_.clear();
  relay_.Close(0);
}

bool RelayedLink::Take(LinkEvent& event) {
  while (ready_.empty()) {
    LinkEvent relayed;
    if (!relay_.Take(relayed)) return false;
    if (relayed.kind == LinkEvent::Kind::kClosed) {
      Lose(relayed.text);
      continue;
    }
    if (relayed.kind != LinkEvent::Kind::kLine || !relayLost_.empty()) continue;
    const auto line = ParseRelayLine(relayed.text);
    if (!line || line->kind == RelayLine::Kind::kRoom) {
      Lose("the relay sent a malformed line");
      continue;
    }
    const bool known = guests_.count(line->guest) != 0;
    switch (line->kind) {
      case RelayLine::Kind::kJoin:
        if (known) {
          Lose("the relay sent a guest twice");
          continue;
        }
        guests_.insert(line->guest);
        ready_.push_back({LinkEvent::Kind::kOpened, line->guest, "/" + room_});
        break;
      case RelayLine::Kind::kFrom:
        if (known) ready_.push_back({LinkEvent::Kind::kLine, line->guest, line->text});
        break;
      case RelayLine::Kind::kLeft:
        if (known) {
          guests_.erase(line->guest);
          ready_.push_back({LinkEvent::Kind::kClosed, line->guest, "left the relay"});
        }
        break;
      case RelayLine::Kind::kRoom:
        break;
    }
  }
  event = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

void RelayedLink::Send(int peer, const std::string& line) {
  if (guests_.count(peer)) relay_.Send(0, ToLine(peer, line));
}

void RelayedLink::Close(int peer) {
  // Closed here at once: a relay that never answers cannot keep a guest seated.
  if (!guests_.erase(peer)) return;
  relay_.Send(0, DropLine(peer));
  ready_.push_back({LinkEvent::Kind::kClosed, peer, "closed by this side"});
}
