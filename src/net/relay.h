// SPDX-License-Identifier: GPL-2.0-or-later
// The relay (--relay): no game and no window, only rooms. A host that cannot be reached (behind
// a router, or a web page, which cannot listen) connects to the relay at "/" and opens a room;
// guests connect to "/ROOM", and the relay forwards their lines to the host, marked with the
// guest's number, and the host's lines to each guest: nothing else (protocol.h). It reads no
// line of the game. Every connection is treated as hostile and closed alone when it breaks a
// rule; a web page's connection is refused unless its Origin is allowed.
#pragma once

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
  int maxRooms = 256;
  int maxGuestsPerRoom = 32;
  // One line of the relay's log (standard error, for the journal).
  std::function<void(const std::string&)> log;
  std::shared_ptr<const WebPage> page;  // given to browsers, whose Origin is then let in too
  TlsFiles tls;                         // HTTPS and WSS with these; none: plain
};

// The rooms and their forwarding, over the relay's listening link.
class Relay {
 public:
  Relay(Link& link, RelaySettings settings);
  // Handles every event the link has waiting.
  void Absorb();
  // Closes every connection, as the relay stops.
  void CloseAll();
  int rooms() const { return static_cast<int>(rooms_.size()); }

 private:
  struct Peer {
    enum class Kind { kPending, kHost, kGuest };
    Kind kind = Kind::kPending;
    std::string room;
    int guest = 0;  // a guest's number in its room
  };
  struct Room {
    int host = 0;
    std::map<int, int> guests;  // guest number -> peer
    int lastGuest = 0;
  };
  void Opened(int peer, const std::string& path);
  void Heard(int peer, const std::string& text);
  void Gone(int peer, const std::string& why);
  template <typename Owner>
  friend void DispatchEvents(Link& link, Owner& owner);
  void Refuse(int peer, const std::string& line);

  Link& link_;
  RelaySettings settings_;
  std::map<int, Peer> peers_;
  std::map<std::string, Room> rooms_;
};
