// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/relay.h"

#include <algorithm>
#include <utility>

#include "net/protocol.h"

namespace {

// What the host's line to a guest, marked with the guest's number, may be at most: the mark must
// not make it longer than a line.
constexpr size_t kMaxRelayedBytes = kMaxLineBytes - 24;
// Each this many misses from one address double the wait before its next lookup, up to
// kLongestMissWait; an address quiet for kMissesForgottenAfter starts afresh.
constexpr int kMissesPerDoubling = 20;
constexpr auto kLongestMissWait = std::chrono::seconds(60);
constexpr auto kMissesForgottenAfter = std::chrono::minutes(10);

}  // namespace

Relay::Relay(Link& link, RelaySettings settings) : link_(link), settings_(std::move(settings)) {}

void Relay::Absorb() {
  LinkEvent event;
  while (link_.Take(event)) {
    switch (event.kind) {
      case LinkEvent::Kind::kOpened:
        Opened(event.peer, event.text, link_.AddressOf(event.peer));
        break;
      case LinkEvent::Kind::kLine:
        Heard(event.peer, event.text);
        break;
      case LinkEvent::Kind::kClosed:
        Gone(event.peer, event.text);
        break;
      case LinkEvent::Kind::kNone:
        break;
    }
  }
}

// The line is sent before the close, so that the guest can learn why. The peer's entry stays in
// peers_ until Gone removes it.
void Relay::Refuse(int peer, const std::string& line) {
  link_.Send(peer, line);
  link_.Close(peer);
}

bool Relay::MayLookUp(const std::string& address, Clock::time_point now) {
  if (address.empty()) return true;  // gone before it could be asked
  const auto found = misses_.find(address);
  if (found == misses_.end()) return true;
  if (now - found->second.last > kMissesForgottenAfter) {
    misses_.erase(found);
    return true;
  }
  return now >= found->second.nextLookup;
}

void Relay::Missed(const std::string& address, const std::string& room, Clock::time_point now) {
  if (address.empty()) return;
  Misses& m = misses_[address];
  ++m.count;
  m.last = now;
  const int doublings = std::min(m.count / kMissesPerDoubling, 20);
  const auto wait =
      std::min<Clock::duration>(settings_.missSpacing * (1 << doublings), kLongestMissWait);
  m.nextLookup = now + wait;
  // Every miss would flood the log; each doubling of them is enough to see a search going on.
  if (settings_.log && (m.count & (m.count - 1)) == 0)
    settings_.log(
        address + " asked for a room that is not there (" + room + "), " + std::to_string(m.count) +
        (m.count == 1 ? " time" : " times") + "; its next lookup waits " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) +
        " ms");
}

void Relay::Opened(int peer, const std::string& path, const std::string& address) {
  Peer& p = peers_[peer];
  p.address = address;
  if (path == "/") return;  // a host, who says "open" next
  const auto now = Clock::now();
  // Asked too soon after a miss, it is not even looked up: a guess then tells nothing.
  if (!MayLookUp(address, now)) {
    Refuse(peer, RefusedLine(Refusal::kRoom, ""));
    return;
  }
  const std::string room = path.substr(1);
  const auto it = rooms_.find(room);
  if (path.size() < 2 || it == rooms_.end()) {
    Missed(address, room.substr(0, kRoomCodeLength * 4), now);
    Refuse(peer, RefusedLine(Refusal::kRoom, ""));
    return;
  }
  if (static_cast<int>(it->second.guests.size()) >= settings_.maxGuestsPerRoom) {
    Refuse(peer, RefusedLine(Refusal::kFull, ""));
    return;
  }
  p.kind = Peer::Kind::kGuest;
  p.room = room;
  p.guest = ++it->second.lastGuest;
  it->second.guests[p.guest] = peer;
}

void Relay::OpenRoom(int peer, Peer& p, const std::string& text) {
  if (text != kOpenLine) {
    link_.Close(peer);
    return;
  }
  const auto from = roomsFrom_.find(p.address);
  const int fromThere = p.address.empty() || from == roomsFrom_.end() ? 0 : from->second;
  if (static_cast<int>(rooms_.size()) >= settings_.maxRooms ||
      fromThere >= settings_.roomsPerAddress) {
    if (settings_.log)
      settings_.log(
          "a host at " + p.address + " was refused: " +
          (fromThere >= settings_.roomsPerAddress ? "its address has " : "the relay has ") +
          "as many rooms open as it may");
    Refuse(peer, std::string(kRelayFullLine));
    return;
  }
  std::string room = NewRoomCode(settings_.shard);
  while (rooms_.count(room)) room = NewRoomCode(settings_.shard);
  p.kind = Peer::Kind::kHost;
  p.room = room;
  rooms_[room].host = peer;
  if (!p.address.empty()) ++roomsFrom_[p.address];
  link_.Admit(peer, true);
  link_.Send(peer, RoomLine(room));
  if (settings_.log) settings_.log("room " + room + " opened");
}

// A guest's first line admits it and only then tells its host it has joined: one that says
// nothing in the link's few seconds is closed without the host ever seating it.
void Relay::Enter(int peer, Peer& p, const std::string& text) {
  const auto room = rooms_.find(p.room);
  if (room == rooms_.end() || text.size() > kMaxRelayedBytes) {
    link_.Close(peer);
    return;
  }
  if (!p.announced) {
    p.announced = true;
    link_.Admit(peer, false);
    link_.Send(room->second.host, JoinLine(p.guest));
  }
  link_.Send(room->second.host, FromLine(p.guest, text));
}

void Relay::FromHost(int peer, Room& room, const std::string& text) {
  const auto line = ParseRelayedLine(text);
  if (!line || line->kind == RelayedLine::Kind::kOpen) {
    link_.Close(peer);  // the room goes with it
    return;
  }
  const auto guest = room.guests.find(line->guest);
  if (guest == room.guests.end()) return;  // gone already
  const auto known = peers_.find(guest->second);
  if (known == peers_.end() || !known->second.announced) return;  // not the host's to know yet
  if (line->kind == RelayedLine::Kind::kTo) {
    link_.Send(guest->second, line->text);
  } else {
    link_.Close(guest->second);
  }
}

void Relay::Heard(int peer, const std::string& text) {
  const auto found = peers_.find(peer);
  if (found == peers_.end()) return;
  Peer& p = found->second;
  switch (p.kind) {
    case Peer::Kind::kPending:
      OpenRoom(peer, p, text);
      return;
    case Peer::Kind::kGuest:
      Enter(peer, p, text);
      return;
    case Peer::Kind::kHost: {
      const auto room = rooms_.find(p.room);
      if (room == rooms_.end()) {
        link_.Close(peer);
        return;
      }
      FromHost(peer, room->second, text);
      return;
    }
  }
}

void Relay::CloseRoom(std::map<std::string, Room>::iterator room, const std::string& why) {
  for (const auto& [number, guest] : room->second.guests) link_.Close(guest);
  const auto host = peers_.find(room->second.host);
  const std::string address = host == peers_.end() ? std::string() : host->second.address;
  const auto from = roomsFrom_.find(address);
  if (from != roomsFrom_.end() && --from->second <= 0) roomsFrom_.erase(from);
  if (settings_.log) settings_.log("room " + room->first + " closed: its host " + why);
  rooms_.erase(room);
}

void Relay::Gone(int peer, const std::string& why) {
  const auto found = peers_.find(peer);
  if (found == peers_.end()) return;
  const Peer p = found->second;
  const auto room = rooms_.find(p.room);
  if (room != rooms_.end() && p.kind == Peer::Kind::kHost) {
    CloseRoom(room, why);
  } else if (room != rooms_.end() && p.kind == Peer::Kind::kGuest) {
    room->second.guests.erase(p.guest);
    if (p.announced) link_.Send(room->second.host, LeftLine(p.guest));
  }
  peers_.erase(peer);
}

void Relay::RefusedOrigin(const std::string& origin) {
  const auto now = Clock::now();
  ++originsUnsaid_;
  if (!settings_.log || now < nextOriginLine_) return;
  const int others = originsUnsaid_ - 1;
  settings_.log(
      "a page from " + origin + " was refused: no --allow-origin names it" +
      (others ? " (and " + std::to_string(others) + " more since the last such line)" : ""));
  originsUnsaid_ = 0;
  nextOriginLine_ = now + settings_.originLogSpacing;
}

void Relay::CloseAll() {
  for (const auto& [peer, p] : peers_) link_.Close(peer);
}
