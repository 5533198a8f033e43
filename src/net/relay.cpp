// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/relay.h"

#include <utility>

#include "net/protocol.h"

namespace {

// What the host's line to a guest, marked with the guest's number, may be at most: the mark must
// not make it longer than a line.
constexpr size_t kMaxRelayedBytes = kMaxLineBytes - 24;

}  // namespace

Relay::Relay(Link& link, RelaySettings settings) : link_(link), settings_(std::move(settings)) {}

void Relay::Absorb() {
  DispatchEvents(link_, *this);
}

// The line is sent before the close, so that the guest can learn why. The peer's entry stays in
// peers_ until Gone removes it.
void Relay::Refuse(int peer, const std::string& line) {
  link_.Send(peer, line);
  link_.Close(peer);
}

void Relay::Opened(int peer, const std::string& path) {
  Peer& p = peers_[peer];
  if (path == "/") return;  // a host, who says "open" next
  const std::string room = path.substr(1);
  const auto it = rooms_.find(room);
  if (path.size() < 2 || it == rooms_.end()) {
    Refuse(peer, RefusedLine(Refusal::kRoom, ""));
    return;
  }
  // Players and watchers count alike here, since the relay does not read a guest's role.
  if (static_cast<int>(it->second.guests.size()) >= settings_.maxGuestsPerRoom) {
    Refuse(peer, RefusedLine(Refusal::kFull, ""));
    return;
  }
  p.kind = Peer::Kind::kGuest;
  p.room = room;
  // Numbers rise from 1 and are not used again within a room, so a host's late line for a guest
  // who left cannot reach a newer one.
  p.guest = ++it->second.lastGuest;
  it->second.guests[p.guest] = peer;
  link_.Admit(peer, false);
  link_.Send(it->second.host, JoinLine(p.guest));
}

void Relay::Heard(int peer, const std::string& text) {
  const auto found = peers_.find(peer);
  if (found == peers_.end()) return;
  Peer& p = found->second;
  switch (p.kind) {
    case Peer::Kind::kPending: {
      if (text != kOpenLine || static_cast<int>(rooms_.size()) >= settings_.maxRooms) {
        link_.Close(peer);
        return;
      }
      // The code is the room's key in rooms_, so one in use is drawn again.
      std::string room = NewRoomCode();
      while (rooms_.count(room)) room = NewRoomCode();
      p.kind = Peer::Kind::kHost;
      p.room = room;
      rooms_[room].host = peer;
      link_.Admit(peer, true);
      link_.Send(peer, RoomLine(room));
      if (settings_.log) settings_.log("room " + room + " opened");
      return;
    }
    case Peer::Kind::kGuest:
      // FromLine adds at most 16 bytes ("from ", ten digits and a space), within the 24 that
      // kMaxRelayedBytes leaves.
      if (text.size() > kMaxRelayedBytes) {
        link_.Close(peer);
        return;
      }
      link_.Send(rooms_[p.room].host, FromLine(p.guest, text));
      return;
    case Peer::Kind::kHost:
      break;
  }
  Room& room = rooms_[p.room];
  const auto line = ParseRelayedLine(text);
  if (!line || line->kind == RelayedLine::Kind::kOpen) {
    link_.Close(peer);  // the room goes with it
    return;
  }
  // The number is looked up in this host's own room only, so a host cannot reach another room's
  // guests.
  const auto guest = room.guests.find(line->guest);
  if (guest == room.guests.end()) return;  // gone already
  if (line->kind == RelayedLine::Kind::kTo) {
    link_.Send(guest->second, line->text);
  } else {
    link_.Close(guest->second);
  }
}

void Relay::Gone(int peer, const std::string& why) {
  const auto found = peers_.find(peer);
  if (found == peers_.end()) return;
  // A copy, because the erase below destroys the entry while its room and number are still needed.
  const Peer p = found->second;
  peers_.erase(found);
  const auto room = rooms_.find(p.room);
  // A guest whose host went first ends here: the room is erased and nobody is left to tell.
  if (room == rooms_.end()) return;
  if (p.kind == Peer::Kind::kHost) {
    // The walk needs Close not to call Gone before it returns, which would change the map
    // underfoot; the same holds in CloseAll.
    for (const auto& [number, guest] : room->second.guests) link_.Close(guest);
    rooms_.erase(room);
    if (settings_.log) settings_.log("room " + p.room + " closed: its host " + why);
  } else if (p.kind == Peer::Kind::kGuest) {
    room->second.guests.erase(p.guest);
    link_.Send(room->second.host, LeftLine(p.guest));
  }
}

void Relay::CloseAll() {
  for (const auto& [peer, p] : peers_) link_.Close(peer);
}
