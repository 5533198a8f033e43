// SPDX-License-Identifier: GPL-2.0-or-later
// The relay (--relay): no game and no window, only rooms. A host that cannot be reached (behind
// a router, or a web page, which cannot listen) connects to the relay at "/" and opens a room;
// guests connect to "/ROOM", and the relay forwards their lines to the host, marked with the
// guest's number, and the host's lines to each guest: nothing else (protocol.h). It reads no
// line of the game. Every connection is treated as hostile and closed alone when it breaks a
// rule; a web page's connection is refused unless its Origin is allowed.
//
// It faces the open internet, so what one stranger can take is bounded: rooms in all and rooms
// open from one address (a host refused for them is told the relay is full), and how often one
// address may ask for a room that is not there. A room lives exactly as long as its host's
// connection. A guest is announced to its host only by its first line (its hello), within the
// link's few seconds of the handshake.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/address.h"
#include "net/link.h"
#include "net/tls_files.h"
#include "net/web_page.h"

struct RelaySettings {
  Endpoint endpoint;                        // where it listens
  std::vector<std::string> allowedOrigins;  // the Origins of web pages let in
  std::vector<std::string> trustedProxies;  // whose word on a client's address counts
  // Its name among several relays behind one nginx (--shard), which begins its rooms' codes, so
  // that a room's every connection reaches it; a code of another shard is no room here.
  std::string shard;
  // What one core holds with a host and a guest a room at the pace of play (the README's figures).
  int maxRooms = 3500;
  int roomsPerAddress = 8;
  int connectionsPerAddress = 64;
  int maxGuestsPerRoom = 32;
  size_t maxMemoryBytes = size_t{256} << 20;  // what the queues of all its connections may hold
  // Lookups of a room that is not there, from one address: one per this much at first, and
  // slower the more of them (RelaySettings::Misses).
  std::chrono::milliseconds missSpacing{50};
  // A refused page's origin is logged at most once in this, with how many went unsaid since.
  std::chrono::milliseconds originLogSpacing{30000};
  // One line of the relay's log (standard error, for the journal).
  std::function<void(const std::string&)> log;
  std::shared_ptr<const WebPage> page;  // given to browsers, whose Origin is then let in too
  TlsFiles tls;                         // HTTPS and WSS with these; none: plain
};

// The rooms and their forwarding, over the relay's listening link.
class Relay {
 public:
  using Clock = std::chrono::steady_clock;
  Relay(Link& link, RelaySettings settings);
  // Handles every event the link has waiting.
  void Absorb();
  // Closes every connection, as the relay stops.
  void CloseAll();
  int rooms() const { return static_cast<int>(rooms_.size()); }

  void Opened(int peer, const std::string& path, const std::string& address);
  void Heard(int peer, const std::string& text);
  void Gone(int peer, const std::string& why);
  // A web page's connection refused for its Origin (printable), which a stranger can send as
  // often as it likes: the log says so, but not every time.
  void RefusedOrigin(const std::string& origin);

 private:
  struct Peer {
    enum class Kind { kPending, kHost, kGuest };
    Kind kind = Kind::kPending;
    std::string room;
    std::string address;
    int guest = 0;           // a guest's number in its room
    bool announced = false;  // a guest: its host has been told it joined
  };
  struct Room {
    int host = 0;
    std::map<int, int> guests;  // guest number -> peer
    int lastGuest = 0;
  };
  // An address's lookups of rooms that were not there.
  struct Misses {
    int count = 0;
    Clock::time_point last, nextLookup;
  };
  void OpenRoom(int peer, Peer& p, const std::string& text);
  void Enter(int peer, Peer& p, const std::string& room);
  bool MayLookUp(const std::string& address, Clock::time_point now);
  void Missed(const std::string& address, const std::string& room, Clock::time_point now);
  void FromHost(int peer, Room& room, const std::string& text);
  void CloseRoom(std::map<std::string, Room>::iterator room, const std::string& why);
  void Refuse(int peer, const std::string& line);

  Link& link_;
  RelaySettings settings_;
  std::map<int, Peer> peers_;
  std::map<std::string, Room> rooms_;
  std::map<std::string, int> roomsFrom_;  // open rooms by their host's address
  std::map<std::string, Misses> misses_;
  int originsUnsaid_ = 0;  // refused since the last line that said so
  Clock::time_point nextOriginLine_;
};
